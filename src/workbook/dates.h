#pragma once

#include <string>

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

} // namespace sonavel
