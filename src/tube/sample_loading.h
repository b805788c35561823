#pragma once

#include "model/tube_sample.h"
#include "workbook/workbook.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavel {

// The first cell in rows 1 to 71 (zero-based; row 0 is the header) whose text equals the text
// exactly, row by row, left to right. A number cell never equals a text.
std::optional<CellPosition> search_spreadsheet(const Sheet& sheet, std::string_view text_to_find);

// The samples of a tube export, in the order of its header row: names and thicknesses proposed
// from the basenames, the band texts of each sample's data rows, the impedance ratio when the
// export has it, a photo per sample (unless skip_photos) and the operator's confirmation of the
// texts. A cancelled photo chooser ends the stage quietly; a photo that is no whole JPEG (see
// checkPhoto) and a malformed export end it with an error naming the photo, or the file, sheet and cell.
// Reads "lastPath.txt" of the working directory as the photo folder.
std::vector<measurement> loadSampleResults(const Workbook& book_data, bool skip_photos = false);

// The text printf("%.*f") gives in the C locale, correctly rounded, whatever the process locale is.
std::string fixedText(double value, int decimals);

// The leading `count` code points of UTF-8 text (all of it when shorter).
std::string firstCodePoints(std::string_view text, std::size_t count);

} // namespace sonavel
