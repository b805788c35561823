#pragma once

#include "db/value.h"

#include <optional>
#include <string_view>

namespace sonavel {

// A date text "DD.MM.YY" as the workbooks give it, at midnight: day and month of one or two digits
// (a one-digit day may follow one blank), a year of exactly two digits (00-68 are 2000-2068, 69-99
// are 1969-1999, as strptime's %y), nothing before or after. Nothing for any other text and for a
// day that the month does not have.
std::optional<ColumnDateTime> readDateText(std::string_view text);

// A number written in decimal notation, with a point or a comma before the fraction, an optional
// sign and exponent, and blanks around it; read the same under every locale. Nothing for any other
// text, the empty one included, and for infinities and NaN.
std::optional<double> readDecimalNumber(std::string_view text);

} // namespace sonavel
