/*
 * Parses a number written in plain decimal notation with a point or a comma as the separator,
 * returning nothing for any other text.
 */
#include "workbook/decimal_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace sonavel {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

std::optional<double> readDecimalNumber(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    std::string number(text);
    // Every comma becomes a point, so "1,5" reads as 1.5, but "1,000.5" becomes "1.000.5" and
    // fails the stop check.
    std::replace(number.begin(), number.end(), ',', '.');
    std::string_view digits = number;
    bool negative = false;
    // The sign is taken here because from_chars accepts no '+'. Only one sign is allowed, so "--5"
    // fails.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // from_chars would also take "inf" and "nan"; decimal notation starts with a digit or a point.
    if (digits.empty() || !(isDigit(digits.front()) || digits.front() == '.'))
        return std::nullopt;
    double value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, std::chars_format::general);
    // A partial parse, an out-of-range value such as "1e999" or a non-finite result all give
    // nothing.
    if (error != std::errc{} || stop != end || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace sonavel
