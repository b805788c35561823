#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text patterns of the two instruments' files. The climate readings follow regular-expression
// semantics exactly (greedy groups, Unicode whitespace), matched by hand: a general engine's
// recursion grows with the length of a match and can overflow the stack on a long line. Both
// patterns read a file in time linear in its length.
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

// The "Average" line of a time file: the first line but the file's first that starts with the word
// "Average" (followed by whitespace), and the fields after the word on that line alone: runs of
// non-whitespace, each separated from the next by exactly one whitespace character, so that two
// make an empty field. Nothing when the text has no such line or the line has no line feed after it.
struct AverageLine {
    std::size_t line = 0; // counted from 1
    std::vector<Capture> fields;
};
std::optional<AverageLine> averageLine(std::string_view text);

// A decimal number after every comma became a point: optional sign, digits with an optional
// decimal point, optional exponent, whitespace around allowed. Nothing for anything else (an
// empty text, "inf", "nan", a value beyond the range of a double).
std::optional<double> parseDecimal(std::string_view text);

} // namespace sonavel::reverb_chamber
