#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace sonavel {

// A calendar date and time of day, as written to DATETIME columns.
struct ColumnDateTime {
    int year = 1970;
    unsigned month = 1;
    unsigned day = 1;
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;

    bool operator==(const ColumnDateTime&) const = default;
};

// One value of a column: null, a text, a floating-point number, an integer (flags are 1 and 0)
// or a date-time. Rows read from the server hold texts, as the server returns them.
using Value = std::variant<std::monostate, std::string, double, std::int64_t, ColumnDateTime>;

inline Value flagValue(bool flag) {
    return std::int64_t{flag ? 1 : 0};
}

// The plain text form of a value; nothing for null. Numbers are written locale-independently
// in their shortest exact form, date-times as the server writes them ("2018-03-05 00:00:00").
std::optional<std::string> valueText(const Value& value);

} // namespace sonavel
