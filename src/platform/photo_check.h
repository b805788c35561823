#pragma once

#include <filesystem>

namespace sonavel {

// Opens a chosen photo and decodes it whole as a JPEG, so that a file the engine cannot use (gone,
// empty, not a JPEG, cut short by a broken download or copy) is named to the operator before any
// document is typeset. Throws StageError naming the photo and what is wrong with it.
void checkPhoto(const std::filesystem::path& photo);

} // namespace sonavel
