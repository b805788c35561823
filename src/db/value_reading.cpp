#include "db/value_reading.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace sonavel {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// One or two digits from `pos`; moves `pos` past them.
std::optional<unsigned> oneOrTwoDigits(std::string_view text, std::size_t& pos) {
    if (pos >= text.size() || !isDigit(text[pos]))
        return std::nullopt;
    unsigned value = static_cast<unsigned>(text[pos++] - '0');
    if (pos < text.size() && isDigit(text[pos]))
        value = value * 10 + static_cast<unsigned>(text[pos++] - '0');
    return value;
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned daysInMonth(int year, unsigned month) {
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

std::optional<ColumnDateTime> readDateText(std::string_view text) {
    std::size_t pos = 0;
    std::optional<unsigned> day;
    if (!text.empty() && text.front() == ' ') {
        // Only a one-digit day may stand after a blank.
        pos = 1;
        if (pos + 1 >= text.size() || !isDigit(text[pos]) || text[pos + 1] != '.')
            return std::nullopt;
    }
    day = oneOrTwoDigits(text, pos);
    if (!day || pos >= text.size() || text[pos++] != '.')
        return std::nullopt;
    const auto month = oneOrTwoDigits(text, pos);
    if (!month || pos >= text.size() || text[pos++] != '.')
        return std::nullopt;
    if (text.size() != pos + 2 || !isDigit(text[pos]) || !isDigit(text[pos + 1]))
        return std::nullopt;
    const int twoDigitYear = (text[pos] - '0') * 10 + (text[pos + 1] - '0');
    const int year = twoDigitYear < 69 ? 2000 + twoDigitYear : 1900 + twoDigitYear;
    if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(year, *month))
        return std::nullopt;
    return ColumnDateTime{year, *month, *day, 0, 0, 0};
}

std::optional<double> readDecimalNumber(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    std::string number(text);
    std::replace(number.begin(), number.end(), ',', '.');
    std::string_view digits = number;
    bool negative = false;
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
    if (error != std::errc{} || stop != end || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace sonavel
