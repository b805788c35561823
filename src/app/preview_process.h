#pragma once

#include <string>

namespace sonavel {

// A preview process ("sonavel --preview <file>"): shows the absorption-area preview of the data in
// the file until the operator closes it. In a scripted run (SONAVEL_ANSWERS set) it waits for
// nobody: it draws the window off screen into "podglad_<group>.png" in the folder named by
// SONAVEL_PREVIEW_DIR (nothing when that is unset) and ends. 0 after a normal end, 1 after an
// error report.
int runPreviewProcess(int& argc, char** argv, const std::string& previewFile);

// The picture a scripted preview of the group writes into `folder`.
std::string previewPictureName(const std::string& group);

} // namespace sonavel
