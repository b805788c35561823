/*
 * Turns values into report text: shortestNumberText lays out the shortest round-tripping digits of
 * a double, and cellText picks a text by the workbook cell's type. Two encoders then make text fit
 * for TeX. texEscape puts a backslash before a few special characters. texLiteral wraps text in
 * \sonavelLiteral{...}: it keeps letters, digits, listed punctuation, the first blank of a run and
 * well-formed UTF-8 sequences, and writes every other byte as "=" and two hex digits.
 */
#include "core/text_rules.h"

#include <charconv>
#include <cmath>
#include <string>

namespace sonavel {

std::string shortestNumberText(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";

    // to_chars gives the shortest round-tripping digits (nearest the exact value on ties); only
    // the layout around them is ours.
    char buffer[64];
    // Scientific form always puts exactly one digit before the point, so the exponent read below
    // tells where the point goes. For example, 123.45 gives "1.2345e+02".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));

    const bool negative = scientific.front() == '-';
    const std::size_t ePos = scientific.find('e');
    std::string digits;
    // Keeps only the mantissa's digits, without sign or point: "-1.2345e+02" gives "12345".
    for (char c : scientific.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0)))
        if (c != '.')
            digits.push_back(c);
    int exponent = 0;
    std::string_view exponentText = scientific.substr(ePos + 1);
    // std::from_chars does not accept a leading '+', so it is dropped first; a '-' is parsed as
    // the sign.
    if (exponentText.front() == '+')
        exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    std::string text = negative ? "-" : "";
    const int count = static_cast<int>(digits.size());
    if (exponent >= -4 && exponent <= 15) {
        // The three positional layouts: 0.00012 ("1.2e-04") gives "0." + 3 zeros + "12"; 100
        // ("1e+02", one digit) gives "1" + "00" + ".0"; 123.45 gives "123" + "." + "45".
        if (exponent < 0) {
            text += "0.";
            text.append(static_cast<std::size_t>(-exponent - 1), '0');
            text += digits;
        } else if (count <= exponent + 1) {
            text += digits;
            text.append(static_cast<std::size_t>(exponent + 1 - count), '0');
            text += ".0";
        } else {
            text += digits.substr(0, static_cast<std::size_t>(exponent + 1));
            text += '.';
            text += digits.substr(static_cast<std::size_t>(exponent + 1));
        }
        return text;
    }
    // Outside -4..15, for example 1.5e20, the text is "1.5e+20". A single digit gets no point, so
    // 1e20 gives "1e+20".
    text += digits.front();
    if (count > 1) {
        text += '.';
        text += digits.substr(1);
    }
    text += exponent < 0 ? "e-" : "e+";
    const int magnitude = std::abs(exponent);
    // The exponent has at least two digits: 1e-05 stays "1e-05", while 1e300 gives "1e+300".
    if (magnitude < 10)
        text += '0';
    text += std::to_string(magnitude);
    return text;
}

std::string cellText(const Cell& cell, DateSystem dateSystem) {
    switch (cell.type) {
    case CellType::Empty:
        return {};
    case CellType::Text:
        return cell.text;
    case CellType::Number:
        return shortestNumberText(cell.number);
    case CellType::Date:
        return dateText(serialToDateTime(cell.number, dateSystem));
    case CellType::Boolean:
        // Booleans and error codes are carried in the cell's number: any nonzero number is true,
        // and an error code is that number cut to an integer.
        return cell.number != 0 ? "1" : "0";
    case CellType::Error:
        return std::to_string(static_cast<long long>(cell.number));
    }
    // Reached only for a type value outside the listed cases.
    return {};
}

std::string texEscape(std::string_view text) {
    std::string escaped;
    // The extra eighth leaves room for the added backslashes without a reallocation in typical
    // text.
    escaped.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        switch (c) {
        case '\n':
            // Inserted backslashes are appended, not scanned again, so a line feed turns into
            // exactly one TeX line break "\\".
            escaped += "\\\\";
            break;
        case '%':
        case '$':
        case '&':
        case '{':
        case '}':
            escaped += '\\';
            escaped += c;
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

namespace {

// Length of the valid UTF-8 sequence of two to four bytes at the start of `text`, 0 when there is none.
std::size_t multiByteLetter(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Reads text[0] unchecked; the caller passes a suffix that starts at a valid index, so the
    // text is never empty.
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // Lead bytes C0, C1 and F5 to FF never start a valid sequence, so they fall through with
    // length 0.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    // A sequence cut short by the end of the text is not a letter, so its bytes are hex-encoded
    // one by one.
    if (length == 0 || text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
    // Overlong forms, surrogates and code points above U+10FFFF are no letters.
    if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) >= 0xA0) ||
        (lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) >= 0x90))
        return 0;
    return length;
}

bool standsForItself(char c) {
    static constexpr std::string_view punctuation = ".,-:;/()+*!?@'";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           punctuation.find(c) != std::string_view::npos;
}

} // namespace

std::string texLiteral(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded = "\\sonavelLiteral{";
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        // TeX reads a run of blanks as one: only the first of a run stands for itself.
        const bool singleBlank = c == ' ' && (i == 0 || text[i - 1] != ' ');
        if (standsForItself(c) || singleBlank) {
            encoded += c;
            ++i;
        } else if (const std::size_t length = multiByteLetter(text.substr(i)); length > 0) {
            encoded.append(text.substr(i, length));
            i += length;
        } else {
            // Any other byte, a second blank or a stray UTF-8 byte included, becomes "=" and two
            // hex digits. For example, "a  b" gives "\sonavelLiteral{a =20b}" and "%" gives "=25".
            const auto byte = static_cast<unsigned char>(c);
            encoded += '=';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0F];
            ++i;
        }
    }
    encoded += '}';
    return encoded;
}

} // namespace sonavel
