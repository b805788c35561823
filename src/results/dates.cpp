/*
 * Reads and writes calendar days held as ColumnDateTime. readIsoDate leaves the checking of a
 * "YYYY-MM-DD" text to the workbook's parseIsoDate and copies its year, month and day, while
 * readServerDateTime reads time fields at fixed positions after those ten characters. nextDay
 * counts days through std::chrono, so month and year ends roll over, and the two writers zero-pad
 * each part to a fixed width.
 */
#include "results/dates.h"

#include "workbook/dates.h"

#include <algorithm>
#include <chrono>

namespace sonavel::results {
namespace {

// Exactly `digits` decimal digits at `position`.
std::optional<int> digitsAt(std::string_view text, std::size_t position, std::size_t digits) {
    // The bounds are checked before any character is read, so a text too short for the field gives
    // nothing instead of reading past its end.
    if (position + digits > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = position; i < position + digits; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::chrono::year_month_day calendarDay(const ColumnDateTime& day) {
    return {std::chrono::year{day.year}, std::chrono::month{day.month}, std::chrono::day{day.day}};
}

std::string padded(int number, std::size_t width) {
    std::string text = std::to_string(number);
    // Pads only and never cuts: padded(7, 2) gives "07", while padded(12345, 4) keeps "12345".
    text.insert(0, text.size() < width ? width - text.size() : 0, '0');
    return text;
}

} // namespace

std::optional<ColumnDateTime> readIsoDate(std::string_view text) {
    const std::optional<DateTime> day = parseIsoDate(text);
    if (!day)
        return std::nullopt;
    return ColumnDateTime{day->year, static_cast<unsigned>(day->month), static_cast<unsigned>(day->day)};
}

std::optional<ColumnDateTime> readServerDateTime(std::string_view text) {
    // At most the first ten characters are read as the date. A text of exactly ten returns here
    // with no time fields set by this function.
    auto date = readIsoDate(text.substr(0, std::min<std::size_t>(text.size(), 10)));
    if (!date || text.size() == 10)
        return date;
    // The positions follow "2026-01-31 00:00:00": the hour starts at 11, the minute at 14 and the
    // second at 17.
    const auto hour = digitsAt(text, 11, 2);
    const auto minute = digitsAt(text, 14, 2);
    const auto second = digitsAt(text, 17, 2);
    // Any text longer than ten characters needs at least nineteen, a blank at position ten and all
    // three two-digit fields, or the whole value is nothing.
    if (text.size() < 19 || text[10] != ' ' || !hour || !minute || !second)
        return std::nullopt;
    date->hour = static_cast<unsigned>(*hour);
    date->minute = static_cast<unsigned>(*minute);
    date->second = static_cast<unsigned>(*second);
    return date;
}

ColumnDateTime nextDay(const ColumnDateTime& day) {
    // Converting to sys_days turns the date into a day count, so adding one rolls 2026-01-31 to
    // 2026-02-01 and 2026-12-31 to 2027-01-01. Only year, month and day are filled into the
    // result.
    const std::chrono::year_month_day next{std::chrono::sys_days{calendarDay(day)} + std::chrono::days{1}};
    return {static_cast<int>(next.year()), static_cast<unsigned>(next.month()),
            static_cast<unsigned>(next.day())};
}

std::string isoDate(const ColumnDateTime& day) {
    return padded(day.year, 4) + "-" + padded(static_cast<int>(day.month), 2) + "-" +
           padded(static_cast<int>(day.day), 2);
}

std::string dottedDate(const ColumnDateTime& day) {
    return padded(static_cast<int>(day.day), 2) + "." + padded(static_cast<int>(day.month), 2) + "." +
           padded(day.year, 4);
}

} // namespace sonavel::results
