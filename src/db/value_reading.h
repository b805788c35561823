#pragma once

#include "db/value.h"
#include "workbook/decimal_text.h" // readDecimalNumber: numbers read as the workbooks hold them

#include <optional>
#include <string_view>

namespace sonavel {

// A date text "DD.MM.YY" as the workbooks give it, at midnight: day and month of one or two digits
// (a one-digit day may follow one blank), a year of exactly two digits (00-68 are 2000-2068, 69-99
// are 1969-1999, as strptime's %y), nothing before or after. Nothing for any other text and for a
// day that the month does not have.
std::optional<ColumnDateTime> readDateText(std::string_view text);

} // namespace sonavel
