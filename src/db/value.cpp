/*
 * Renders a Value as plain text. Null gives nothing, texts pass through, numbers go through
 * std::to_chars, and date-times come out as zero-padded "YYYY-MM-DD hh:mm:ss".
 */
#include "db/value.h"

#include <array>
#include <charconv>

namespace sonavel {
namespace {

template <typename Number> std::string numberText(Number number) {
    // 64 characters hold the shortest form of any double and any 64-bit integer.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
    return std::string(buffer.data(), result.ptr);
}

// Pads to two digits, e.g. 5 gives "05"; 12 stays "12".
std::string twoDigits(unsigned number) {
    std::string text = numberText(number);
    return text.size() < 2 ? "0" + text : text;
}

} // namespace

std::optional<std::string> valueText(const Value& value) {
    struct Visitor {
        std::optional<std::string> operator()(std::monostate) const { return std::nullopt; }
        std::optional<std::string> operator()(const std::string& text) const { return text; }
        std::optional<std::string> operator()(double number) const { return numberText(number); }
        std::optional<std::string> operator()(std::int64_t number) const { return numberText(number); }
        std::optional<std::string> operator()(const ColumnDateTime& time) const {
            std::string year = numberText(time.year);
            // The year is padded to four digits, e.g. 987 becomes "0987".
            year.insert(0, year.size() < 4 ? 4 - year.size() : 0, '0');
            return year + "-" + twoDigits(time.month) + "-" + twoDigits(time.day) + " " +
                   twoDigits(time.hour) + ":" + twoDigits(time.minute) + ":" + twoDigits(time.second);
        }
    };
    return std::visit(Visitor{}, value);
}

} // namespace sonavel
