#pragma once

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace sonavel {

// A value to store in a cell: a number or a text.
using CellValue = std::variant<double, std::string>;

struct CellAssignment {
    std::string sheet; // the sheet's name, exactly
    std::string cell;  // "D14"
    CellValue value;
};

// Stores the values in the cells of an .xlsx/.xlsm workbook and replaces the file atomically.
//
// Only the named cells change. A cell holding a formula keeps it and gets the value as the
// formula's cached result; a missing cell (or row) is created in its place, with the style of its
// row or column. Texts are stored in the cell itself (inline), so the shared string table stays as
// it is and other cells using the same string keep theirs. The workbook is marked for a full
// recalculation when it is next opened. Every other part of the package (the VBA project, styles,
// other sheets, the shared strings) keeps its bytes; zip entries that do not change are copied
// without being recompressed. The file keeps its permissions. No cells: the file is not touched.
//
// Throws WorkbookError naming the file (and the sheet and cell where there is one) when the file
// cannot be read or written, is not an OOXML workbook, lacks a sheet, or a reference is malformed,
// named twice, or a number is not finite; the file is then left as it was.
void writeCells(const std::filesystem::path& path, const std::vector<CellAssignment>& cells);

} // namespace sonavel
