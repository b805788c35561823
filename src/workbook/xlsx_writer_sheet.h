#pragma once

#include "workbook/xlsx_writer.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sonavel {

struct CellWrite {
    std::size_t row = 0; // zero-based
    std::size_t col = 0;
    CellValue value;
};

// The worksheet part `xml` with the given cells set; every byte outside the changed cells stays,
// except the row spans and the sheet dimension, which grow to take in created cells.
// `cells` are ordered by row, then column, each position once. Throws WorkbookError.
std::string writeSheetCells(std::string_view xml, const std::vector<CellWrite>& cells,
                            const std::string& part);

// The workbook part `xml` with calcPr fullCalcOnLoad="1", so that spreadsheet applications
// recalculate every formula on opening; `xml` itself when it already says so.
std::string requestFullCalculation(std::string_view xml, const std::string& part);

} // namespace sonavel
