#pragma once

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

} // namespace sonavel
