/*
 * Converts between spreadsheet date serial numbers and calendar dates, and writes and reads the
 * short date text used elsewhere. A serial becomes days since 1970-01-01 by adding the chosen
 * system's epoch, and those days are then split into year, month and day. The fraction of the
 * serial becomes seconds of the day. Two parsers accept "D.M.YY"-style and ISO "YYYY-MM-DD" text,
 * and both validate the day through dayOf.
 */
#include "workbook/dates.h"

#include "workbook/workbook.h"

#include <cfenv>
#include <cmath>
#include <cstdio>

namespace sonavel {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // Counts years from March, so that 29 February falls at the end of a year, and works in
    // 400-year eras of 146097 days.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of daysFromCivil, where z is days since 1970-01-01.
void civilFromDays(long long z, int& year, int& month, int& day) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

// Serial 0 of each system as days since 1970-01-01. The 1900 system counts a 29 February 1900
// that never was, so from serial 61 on its days line up with an epoch of 1899-12-30.
long long epochDays(DateSystem system) {
    // With the 1904 system the epoch is 1904-01-01, which lies 1462 days after 1899-12-30.
    return system == DateSystem::Base1904 ? daysFromCivil(1904, 1, 1) : daysFromCivil(1899, 12, 30);
}

// Serials from here on would fall after the year 9999.
constexpr long long tooLarge1900 = 2958466;
// Both systems share the same last date, so the 1904 limit is the 1900 one minus the 1462 days
// between the epochs.
constexpr long long tooLarge1904 = 2958466 - 1462;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// One or two digits from `pos`; moves `pos` past them.
std::optional<int> oneOrTwoDigits(std::string_view text, std::size_t& pos) {
    if (pos >= text.size() || !isDigit(text[pos]))
        return std::nullopt;
    // A third digit is left at pos, so "123.1.24" fails at the caller's '.' check.
    int value = text[pos++] - '0';
    if (pos < text.size() && isDigit(text[pos]))
        value = value * 10 + (text[pos++] - '0');
    return value;
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must already be 1–12 for the indexing, and dayOf checks that first.
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

std::optional<DateTime> dayOf(int year, int month, int day) {
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return std::nullopt;
    DateTime date;
    date.year = year;
    date.month = month;
    date.day = day;
    return date;
}

std::string serialText(double serial) {
    char buffer[64];
    // %.17g prints enough digits to show the double exactly in error messages.
    std::snprintf(buffer, sizeof buffer, "%.17g", serial);
    return buffer;
}

} // namespace

DateTime serialToDateTime(double serial, DateSystem system) {
    if (!std::isfinite(serial) || serial < 0)
        throw WorkbookError("liczba " + serialText(serial) + " nie jest datą");
    auto days = static_cast<long long>(std::floor(serial));
    // Half a second rounds to the even second, as the reference reader does.
    const int savedRounding = std::fegetround();
    // The caller's rounding mode is saved and restored, because llrint follows the current mode
    // and FE_TONEAREST gives ties to even.
    std::fesetround(FE_TONEAREST);
    // For example, a fraction of 0.75 gives 64800 seconds, which is 18:00:00.
    long long seconds = std::llrint((serial - static_cast<double>(days)) * 86400.0);
    std::fesetround(savedRounding);
    // A fraction close to 1 can round to 86400. It is carried into the next day, so 44000.999999
    // becomes day 44001 at 00:00:00.
    if (seconds >= 86400) {
        seconds = 0;
        ++days;
    }
    // The limit is checked after the carry, so a rounded-up serial can still cross it.
    if (days >= (system == DateSystem::Base1904 ? tooLarge1904 : tooLarge1900))
        throw WorkbookError("liczba " + serialText(serial) + " jest za duża na datę");
    if (days == 0)
        throw WorkbookError("liczba " + serialText(serial) + " to sama godzina, bez daty");
    // For example, serial 61 in the 1900 system is 1899-12-30 plus 61 days, which is 1900-03-01.
    // Days from 1 to 60 throw.
    if (system == DateSystem::Base1900 && days < 61)
        throw WorkbookError("liczba " + serialText(serial) +
                            " to jeden z pierwszych dni 1900 roku, których data jest niejednoznaczna");
    DateTime result;
    civilFromDays(epochDays(system) + days, result.year, result.month, result.day);
    result.hour = static_cast<int>(seconds / 3600);
    result.minute = static_cast<int>(seconds / 60 % 60);
    result.second = static_cast<int>(seconds % 60);
    return result;
}

// Expects a real calendar date, since the month and day are passed unchecked to daysFromCivil.
double dateToSerial(int year, int month, int day, DateSystem system) {
    return static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                               epochDays(system));
}

std::string dateText(const DateTime& date) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d.%02d.%02d", date.day, date.month,
                  ((date.year % 100) + 100) % 100);
    return buffer;
}

std::optional<DateTime> parseDateText(std::string_view text) {
    std::size_t pos = 0;
    if (!text.empty() && text.front() == ' ') {
        // Only a one-digit day may stand after a blank.
        pos = 1;
        // A leading blank passes only when one digit and a '.' follow, so " 5.3.24" parses but "
        // 15.3.24" does not.
        if (pos + 1 >= text.size() || !isDigit(text[pos]) || text[pos + 1] != '.')
            return std::nullopt;
    }
    const auto day = oneOrTwoDigits(text, pos);
    if (!day || pos >= text.size() || text[pos++] != '.')
        return std::nullopt;
    const auto month = oneOrTwoDigits(text, pos);
    if (!month || pos >= text.size() || text[pos++] != '.')
        return std::nullopt;
    // Exactly two year digits must end the text; anything after them fails.
    if (text.size() != pos + 2 || !isDigit(text[pos]) || !isDigit(text[pos + 1]))
        return std::nullopt;
    const int twoDigitYear = (text[pos] - '0') * 10 + (text[pos + 1] - '0');
    // The century is chosen by a pivot: "1.1.68" gives 2068 and "1.1.69" gives 1969.
    return dayOf(twoDigitYear < 69 ? 2000 + twoDigitYear : 1900 + twoDigitYear, *month, *day);
}

std::optional<DateTime> parseIsoDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    int parts[3] = {0, 0, 0};
    const std::size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
    for (int i = 0; i < 3; ++i)
        for (std::size_t k = starts[i]; k < starts[i] + lengths[i]; ++k) {
            if (!isDigit(text[k]))
                return std::nullopt;
            parts[i] = parts[i] * 10 + (text[k] - '0');
        }
    // Year 0000 is rejected, even though its other fields are fine.
    if (parts[0] == 0)
        return std::nullopt;
    return dayOf(parts[0], parts[1], parts[2]);
}

} // namespace sonavel
