#include "db/value_reading.h"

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

} // namespace sonavel
