/*
 * Converts raw cell text into values: it decodes _xHHHH_ escapes to UTF-8, maps error texts to and
 * from numeric codes, turns ISO 8601 dates and times into serial numbers, and parses A1-style
 * references. Dates are split into fields checked with digits and daysInMonth, and timeOfDay adds
 * the fraction of a day; dateToSerial does the calendar arithmetic.
 */
#include "workbook/xlsx_values.h"

#include <array>
#include <charconv>

namespace sonavel {
namespace {

int hexValue(char ch) {
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

// The code unit of an escape "_xHHHH_" starting at `pos`, or -1.
long escapeAt(std::string_view text, std::size_t pos) {
    // An escape is exactly seven characters. "_x0041_" yields 0x41, while "_x41_" or a non-hex
    // digit gives -1 and the text is copied as it stands.
    if (pos + 7 > text.size() || text[pos] != '_' || text[pos + 1] != 'x' || text[pos + 6] != '_')
        return -1;
    long unit = 0;
    for (std::size_t i = pos + 2; i < pos + 6; ++i) {
        const int digit = hexValue(text[i]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// Reads exactly `width` digits at `pos`.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t width) {
    if (pos + width > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Month must already be 1 to 12, since the caller checks it before this indexes the table. Leap
// years follow the Gregorian rule, so year 1900 has 28 days in month 2 and year 2000 has 29.
int daysInMonth(int year, int month) {
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[static_cast<std::size_t>(month - 1)];
}

// "HH:MM", "HH:MM:SS" or "HH:MM:SS.fff", optionally ending in "Z", as a fraction of a day.
std::optional<double> timeOfDay(std::string_view text) {
    if (!text.empty() && text.back() == 'Z')
        text.remove_suffix(1);
    const auto hour = digits(text, 0, 2);
    const auto minute = digits(text, 3, 2);
    // Reading two digits at offset 3 guarantees at least five characters, so text[2] is in range.
    // "12:30" gives (43200 + 1800) / 86400 = 0.53125.
    if (!hour || !minute || text[2] != ':' || *hour > 23 || *minute > 59)
        return std::nullopt;
    double seconds = 0;
    if (text.size() > 5) {
        const auto whole = digits(text, 6, 2);
        if (text[5] != ':' || !whole || *whole > 59)
            return std::nullopt;
        seconds = *whole;
        if (text.size() > 8) {
            // A dot must be followed by at least one digit; "12:30:15.5" adds 0.5 to the seconds.
            if (text[8] != '.' || text.size() == 9)
                return std::nullopt;
            double scale = 0.1;
            for (const char ch : text.substr(9)) {
                if (ch < '0' || ch > '9')
                    return std::nullopt;
                seconds += (ch - '0') * scale;
                scale /= 10;
            }
        }
    }
    return (*hour * 3600 + *minute * 60 + seconds) / 86400.0;
}

} // namespace

void appendUtf8(char32_t cp, std::string& out) {
    // One to four bytes are chosen by the code point's range; U+00E9 is below 0x800 and becomes
    // 0xC3 0xA9.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string decodeOoxmlEscapes(std::string_view text) {
    if (text.find("_x") == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const long unit = escapeAt(text, pos);
        if (unit < 0) {
            out += text[pos++];
            continue;
        }
        pos += 7;
        char32_t cp = static_cast<char32_t>(unit);
        // A high surrogate joins only with an immediately following low-surrogate escape: high
        // 0xD800 with low 0xDC00 gives U+10000. Otherwise the high unit becomes U+FFFD and the
        // next escape is decoded on its own pass.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const long low = escapeAt(text, pos);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                     (static_cast<char32_t>(low) - 0xDC00);
                pos += 7;
            } else {
                cp = 0xFFFD;
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            cp = 0xFFFD;
        }
        appendUtf8(cp, out);
    }
    return out;
}

namespace {

struct KnownError {
    std::string_view text;
    int code;
};

// Searched linearly in both directions; texts and codes are each unique, so either lookup finds at
// most one entry.
constexpr std::array<KnownError, 8> knownErrors{{{"#NULL!", 0x00},
                                                 {"#DIV/0!", 0x07},
                                                 {"#VALUE!", 0x0F},
                                                 {"#REF!", 0x17},
                                                 {"#NAME?", 0x1D},
                                                 {"#NUM!", 0x24},
                                                 {"#N/A", 0x2A},
                                                 {"#GETTING_DATA", 0x2B}}};

} // namespace

int errorCodeFromText(std::string_view text) {
    for (const auto& entry : knownErrors)
        if (entry.text == text)
            return entry.code;
    // Any unlisted text, including an empty one, falls back to 0x0F.
    return 0x0F;
}

std::string errorTextOfCode(int code) {
    for (const auto& entry : knownErrors)
        if (entry.code == code)
            return std::string(entry.text);
    return "kod " + std::to_string(code);
}

std::optional<double> isoDateTimeToSerial(std::string_view text, DateSystem system) {
    // A third character ':' marks a time-only value, read as a fraction of a day with no date
    // part.
    if (text.size() >= 3 && text[2] == ':')
        return timeOfDay(text);
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    // The day is checked against the month's real length, so day 30 of month 2 is rejected rather
    // than rolled into the next month.
    if (!year || !month || !day || text[4] != '-' || text[7] != '-' || *month < 1 || *month > 12 ||
        *day < 1 || *day > daysInMonth(*year, *month))
        return std::nullopt;
    double serial = dateToSerial(*year, *month, *day, system);
    if (text.size() > 10) {
        // Date and time may be joined by 'T' or a space; whatever follows must then be a valid
        // time.
        if (text[10] != 'T' && text[10] != ' ')
            return std::nullopt;
        const auto time = timeOfDay(text.substr(11));
        if (!time)
            return std::nullopt;
        serial += *time;
    }
    return serial;
}

std::optional<CellReference> parseCellReference(std::string_view text) {
    std::size_t pos = 0;
    std::size_t col = 0;
    // At most four uppercase letters are read. "XFD" is 24*676 + 6*26 + 4 = 16384, the largest
    // column allowed, and a lowercase letter ends the column.
    while (pos < text.size() && pos < 4 && text[pos] >= 'A' && text[pos] <= 'Z')
        col = col * 26 + static_cast<std::size_t>(text[pos++] - 'A' + 1);
    if (pos == 0 || col > 16384)
        return std::nullopt;
    std::size_t row = 0;
    const auto [end, error] = std::from_chars(text.data() + pos, text.data() + text.size(), row);
    // The row must fill the rest of the text with no leading zero; an empty rest fails in
    // from_chars before text[pos] is read. "B3" gives column 2 and row 3, returned zero-based as
    // row 2, column 1.
    if (error != std::errc{} || end != text.data() + text.size() || text[pos] == '0' || row > 1048576)
        return std::nullopt;
    return CellReference{row - 1, col - 1};
}

} // namespace sonavel
