#pragma once

#include "workbook/ooxml_package.h"
#include "workbook/workbook.h"
#include "workbook/xlsx_parts.h"

#include <string>
#include <vector>

namespace sonavel {

// What the cells of every sheet are read against.
struct BookContext {
    std::vector<std::string> sharedStrings;
    std::vector<bool> dateStyles;
    DateSystem dateSystem = DateSystem::Base1900;
};

// The cells of one worksheet part that carry a value, in file order.
std::vector<PlacedCell> readWorksheet(OoxmlPackage& package, const BookContext& book,
                                      const std::string& sheetName, const std::string& part,
                                      OutputBudget& budget);

} // namespace sonavel
