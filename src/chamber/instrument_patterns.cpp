#include "chamber/instrument_patterns.h"

#include <algorithm>
#include <charconv>

namespace sonavel::reverb_chamber {
namespace {

struct CodePoint {
    char32_t value;
    std::size_t length; // in bytes
};

// The code point at `at` of UTF-8 text; a byte that starts no valid sequence counts as one
// character of its own (decoded text never holds one).
CodePoint codePointAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length <= 1 || at + length > text.size())
        return {lead, 1};
    char32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return {lead, 1};
        value = (value << 6) | (next & 0x3F);
    }
    return {value, length};
}

// Unicode whitespace as regular expressions on text see it (\s), and as number reading strips it.
bool isWhitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool whitespaceAt(std::string_view text, std::size_t at) {
    return at < text.size() && isWhitespace(codePointAt(text, at).value);
}

// Line numbers of positions visited in increasing order, each line feed counted once: counting from
// the start for every reading made a long climate log take minutes.
class LineCounter {
public:
    explicit LineCounter(std::string_view text) : text_(text) {}

    std::size_t lineOf(std::size_t at) {
        line_ += static_cast<std::size_t>(std::count(text_.begin() + static_cast<std::ptrdiff_t>(counted_),
                                                     text_.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        counted_ = at;
        return line_;
    }

private:
    std::string_view text_;
    std::size_t counted_ = 0;
    std::size_t line_ = 1;
};

// Where a suffix of literal text with one wildcard character ("any but a line feed") ends when it
// starts at `at`; nothing when it does not match there.
struct Suffix {
    std::string_view before; // the literal text before the wildcard
    bool wildcard;
    std::string_view after;
};

std::optional<std::size_t> suffixEnd(std::string_view text, std::size_t at, const Suffix& suffix) {
    if (text.substr(at, suffix.before.size()) != suffix.before)
        return std::nullopt;
    at += suffix.before.size();
    if (suffix.wildcard) {
        if (at >= text.size() || text[at] == '\n')
            return std::nullopt;
        at += codePointAt(text, at).length;
    }
    if (text.substr(at, suffix.after.size()) != suffix.after)
        return std::nullopt;
    return at + suffix.after.size();
}

// "prefix(.*)suffix", every non-overlapping match: the greedy group ends where the last suffix of the
// line starts. That place is sought once per line, from its end back to the first prefix on it, so
// a line full of prefixes costs no more than its length.
std::vector<Capture> captures(std::string_view text, std::string_view prefix, const Suffix& suffix) {
    std::vector<Capture> found;
    LineCounter lines(text);
    std::size_t searchedLineEnd = std::string_view::npos;
    std::size_t lastSuffix = std::string_view::npos; // where the line's last suffix starts, if it has one
    std::size_t from = 0;
    while (true) {
        const std::size_t start = text.find(prefix, from);
        if (start == std::string_view::npos)
            return found;
        const std::size_t group = start + prefix.size();
        const std::size_t lineEnd = std::min(text.find('\n', group), text.size());
        if (lineEnd != searchedLineEnd) {
            // The suffix holds no line feed, so a match that starts within the line ends within it;
            // it starts with a blank, so never inside a multi-byte character.
            searchedLineEnd = lineEnd;
            lastSuffix = std::string_view::npos;
            for (std::size_t at = lineEnd + 1; lastSuffix == std::string_view::npos && at > group;)
                if (suffixEnd(text, --at, suffix))
                    lastSuffix = at;
        }
        if (lastSuffix == std::string_view::npos || lastSuffix < group) {
            from = start + 1;
            continue;
        }
        found.push_back({std::string(text.substr(group, lastSuffix - group)), lines.lineOf(group)});
        from = *suffixEnd(text, lastSuffix, suffix);
    }
}

bool separatorAt(std::string_view text, std::size_t at) {
    return text[at] != '\n' && whitespaceAt(text, at);
}

// The fields of an "Average" line from `at` to the line's end: runs of non-whitespace, each
// separated from the next by one whitespace character (two make an empty field between them);
// whitespace at the end of the line is no field.
std::vector<Capture> lineFields(std::string_view text, std::size_t at, std::size_t line) {
    std::size_t end = std::min(text.find('\n', at), text.size());
    while (end > at) {
        std::size_t last = end - 1;
        while (last > at && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80)
            --last;
        if (!separatorAt(text, last))
            break;
        end = last;
    }
    std::vector<Capture> fields;
    while (at < end) {
        const std::size_t start = at;
        while (at < end && !whitespaceAt(text, at))
            at += codePointAt(text, at).length;
        fields.push_back({std::string(text.substr(start, at - start)), line});
        if (at < end)
            at += codePointAt(text, at).length;
    }
    return fields;
}

std::string_view trimmed(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size() && whitespaceAt(text, begin))
        begin += codePointAt(text, begin).length;
    std::size_t end = text.size();
    // Walk back to the start of the last character before testing it.
    while (end > begin) {
        std::size_t last = end - 1;
        while (last > begin && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80)
            --last;
        if (!whitespaceAt(text, last))
            break;
        end = last;
    }
    return text.substr(begin, end - begin);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// sign? (digits (. digits?)? | . digits) ([eE] sign? digits)?
bool decimalSyntax(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i)
        ++digits;
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && isDigit(text[i]); ++i)
            ++digits;
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        const std::size_t exponentStart = i;
        for (; i < text.size() && isDigit(text[i]); ++i) {
        }
        if (i == exponentStart)
            return false;
    }
    return i == text.size();
}

} // namespace

std::vector<Capture> temperatureCaptures(std::string_view text) {
    return captures(text, "Temperatura: ", {" st", true, " C"});
}

std::vector<Capture> humidityCaptures(std::string_view text) {
    return captures(text, "Wilgotność: ", {" %", false, ""});
}

std::optional<AverageLine> averageLine(std::string_view text) {
    constexpr std::string_view marker = "\nAverage";
    for (std::size_t at = text.find(marker); at != std::string_view::npos; at = text.find(marker, at + 1)) {
        std::size_t values = at + marker.size();
        // "Averages" or "Average:" is another word.
        if (values < text.size() && !whitespaceAt(text, values))
            continue;
        // A line without its line feed may have been cut short while it was written.
        if (text.find('\n', values) == std::string_view::npos)
            return std::nullopt;
        while (values < text.size() && separatorAt(text, values))
            values += codePointAt(text, values).length;
        const std::size_t line = LineCounter(text).lineOf(at + 1);
        return AverageLine{line, lineFields(text, values, line)};
    }
    return std::nullopt;
}

std::optional<double> parseDecimal(std::string_view text) {
    std::string number(trimmed(text));
    std::replace(number.begin(), number.end(), ',', '.');
    if (!decimalSyntax(number))
        return std::nullopt;
    // from_chars takes no plus sign; it reads the rest without the locale's help.
    const std::size_t skip = number.front() == '+' ? 1 : 0;
    double value = 0;
    const char* last = number.data() + number.size();
    const auto [end, error] = std::from_chars(number.data() + skip, last, value, std::chars_format::general);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

} // namespace sonavel::reverb_chamber
