#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text patterns of the two instruments' files. They follow regular-expression semantics
// exactly (greedy groups, backtracking, Unicode whitespace), matched by hand: a general engine's
// recursion grows with the length of a match and can overflow the stack on a long line.
namespace sonavel::reverb_chamber {

// A captured text and the line (counted from 1) on which it starts.
struct Capture {
    std::string text;
    std::size_t line = 0;

    bool operator==(const Capture&) const = default;
};

// Every non-overlapping match of "Temperatura: (.*) st. C", left to right: the group takes as much
// of one line as it can, and any one character stands in place of the point.
std::vector<Capture> temperatureCaptures(std::string_view text);

// Every non-overlapping match of "Wilgotność: (.*) %", likewise.
std::vector<Capture> humidityCaptures(std::string_view text);

// The 18 fields of the first match of
// "\nAverage\s*(\S*)\s(\S*)...\s(\S*).*\n": fields are runs of non-whitespace (possibly empty)
// separated by exactly one whitespace character. Nothing when the text has no such line.
std::optional<std::vector<Capture>> averageFields(std::string_view text);

// A decimal number after every comma became a point: optional sign, digits with an optional
// decimal point, optional exponent, whitespace around allowed. Nothing for anything else (an
// empty text, "inf", "nan", a value beyond the range of a double).
std::optional<double> parseDecimal(std::string_view text);

} // namespace sonavel::reverb_chamber
