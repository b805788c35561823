#pragma once

#include "workbook/dates.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sonavel {

void appendUtf8(char32_t codePoint, std::string& out);

// Decodes the _xHHHH_ escapes that OOXML writers use for characters XML cannot carry
// (_x000D_ is a carriage return, _x005F_ an underscore that would otherwise start an escape).
// Surrogate pairs join; a lone surrogate becomes U+FFFD.
std::string decodeOoxmlEscapes(std::string_view text);

// The BIFF8 code of an error cell's text (#DIV/0! is 7). Error texts newer than BIFF8
// (#SPILL!, #CALC! and the like) have no code of their own and read as #VALUE! (15), the
// error they collapse to when a workbook is saved in the older format.
int errorCodeFromText(std::string_view text);

// The spreadsheet's own name of a BIFF8 error code, as the operator sees it in the cell ("#DIV/0!").
std::string errorTextOfCode(int code);

// A cell of an ISO 8601 date and/or time (t="d") as a serial number of the given date system;
// nullopt when the text is not such a date.
std::optional<double> isoDateTimeToSerial(std::string_view text, DateSystem system);

struct CellReference {
    std::size_t row = 0;
    std::size_t col = 0;
};

// "B3" as zero-based row 2, column 1; nullopt outside A1:XFD1048576 or when malformed.
std::optional<CellReference> parseCellReference(std::string_view text);

} // namespace sonavel
