#pragma once

#include "workbook/workbook.h"

#include <string>
#include <string_view>

// How values become texts of the reports: numbers, workbook cells, and texts safe in TeX.
namespace sonavel {

// The plain text of a double: the shortest digits that read back as the same value, positional
// for decimal exponents -4..15 (always with a digit after the point), scientific otherwise.
std::string shortestNumberText(double value);

// The text of a cell: text unchanged, numbers by shortestNumberText, booleans "1"/"0", errors as
// their BIFF8 code, dates as date text "%d.%m.%y" (throws WorkbookError for a serial without a date).
std::string cellText(const Cell& cell, DateSystem dateSystem);

// Line feeds become "\\", then % $ & { } get a backslash, in that order.
std::string texEscape(std::string_view text);

// The text in a form that prints it exactly as typed wherever a TeX file of the program holds it:
// "\sonavelLiteral{...}" (defined by the documents' sonavelBase.sty), in which letters, digits, UTF-8
// letters, single blanks and ".,-:;/()+*!?@'" stand for themselves and every other byte is "=" and
// two hex digits. No character of it means anything to TeX, so a "\input{...}", unbalanced braces or
// a "%" in a sample name cannot change the document. Used for operators' texts that were never
// escaped (sample names, thicknesses, photo paths, file names); workbook texts keep texEscape.
std::string texLiteral(std::string_view text);

} // namespace sonavel
