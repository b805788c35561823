#pragma once

// Workbooks held in memory, for the tests of what reads them: cells of each kind and a book of one sheet.

#include "workbook/workbook.h"

#include <string>
#include <utility>
#include <vector>

namespace sonavel::test {

inline Cell text(std::string value) {
    return {CellType::Text, 0.0, std::move(value)};
}

inline Cell number(double value) {
    return {CellType::Number, value, {}};
}

inline Workbook oneSheetBook(std::string path, std::string sheet, std::vector<PlacedCell> cells,
                             DateSystem system = DateSystem::Base1900) {
    std::vector<Sheet> sheets;
    sheets.emplace_back(std::move(sheet), std::move(cells));
    return Workbook(std::move(path), std::move(sheets), system);
}

} // namespace sonavel::test
