#pragma once

#include <cstddef>
#include <string>

namespace sonavel {

// A cell as the workbook last saved it; formulas are represented by their cached result.
enum class CellType { Empty, Text, Number, Date, Boolean, Error };

struct Cell {
    CellType type = CellType::Empty;
    // Number and Date: the stored value (a date is its serial number); Boolean: 1 or 0;
    // Error: the BIFF8 error code (#DIV/0! is 7).
    double number = 0.0;
    // Text cells only.
    std::string text;

    bool operator==(const Cell&) const = default;
};

const char* cellTypeName(CellType type);

// The spreadsheet's name of a zero-based position: column letters and one-based row ("B25" for
// row 24, column 1), as operators see it in their spreadsheet application.
std::string cellName(std::size_t row, std::size_t column);

} // namespace sonavel
