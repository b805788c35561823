#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sonavel {

enum class DateSystem { Base1900, Base1904 };

struct DateTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
};

// Converts a date serial number to a calendar date and time of day. The time is rounded to the
// nearest second. Throws WorkbookError for serials that hold no calendar date: negative ones,
// a time of day alone (integer part 0) and, in the 1900 system, the ambiguous days below 61.
DateTime serialToDateTime(double serial, DateSystem system);

// The inverse for whole days, used by readers of ISO dates (t="d" cells) and by tests.
double dateToSerial(int year, int month, int day, DateSystem system);

// The date text that travels through the system: "%d.%m.%y".
std::string dateText(const DateTime& date);

// A date text back to its day: "D.M.YY" or "DD.MM.YY" (one blank may stand before a one-digit day),
// years 00-68 in 2000-2068 and 69-99 in 1969-1999; nothing for any other text or a day the month
// does not have. The time of day is midnight.
std::optional<DateTime> parseDateText(std::string_view text);

// "YYYY-MM-DD" with a day the month has; nothing for any other text.
std::optional<DateTime> parseIsoDate(std::string_view text);

} // namespace sonavel
