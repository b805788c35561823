#include "helpers/loaders_and_exporters.h"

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
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));

    const bool negative = scientific.front() == '-';
    const std::size_t ePos = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0)))
        if (c != '.')
            digits.push_back(c);
    int exponent = 0;
    std::string_view exponentText = scientific.substr(ePos + 1);
    if (exponentText.front() == '+')
        exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    std::string text = negative ? "-" : "";
    const int count = static_cast<int>(digits.size());
    if (exponent >= -4 && exponent <= 15) {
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
    text += digits.front();
    if (count > 1) {
        text += '.';
        text += digits.substr(1);
    }
    text += exponent < 0 ? "e-" : "e+";
    const int magnitude = std::abs(exponent);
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
        return cell.number != 0 ? "1" : "0";
    case CellType::Error:
        return std::to_string(static_cast<long long>(cell.number));
    }
    return {};
}

std::string texEscape(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        switch (c) {
        case '\n':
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

} // namespace sonavel
