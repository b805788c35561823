#pragma once

#include <string_view>

namespace sonavel {

// Whether a custom number format code shows a date: quoted text, the character after \ _ or *,
// and [...] groups are dropped, then date letters (d m y h s) are weighed against digit
// placeholders (0 # ?).
bool isDateFormatCode(std::string_view code);

// Built-in format ids that show dates in each format when no custom code overrides them.
bool isBuiltinDateFormatXls(int id);
bool isBuiltinDateFormatXlsx(int id);

} // namespace sonavel
