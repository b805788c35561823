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

std::size_t lineOf(std::string_view text, std::size_t at) {
    return 1 + static_cast<std::size_t>(
                   std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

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

// "prefix(.*)suffix", every non-overlapping match: the greedy group backtracks from the end of the
// line until the suffix fits.
std::vector<Capture> captures(std::string_view text, std::string_view prefix, const Suffix& suffix) {
    std::vector<Capture> found;
    std::size_t from = 0;
    while (true) {
        const std::size_t start = text.find(prefix, from);
        if (start == std::string_view::npos)
            return found;
        const std::size_t group = start + prefix.size();
        const std::size_t lineEnd = std::min(text.find('\n', group), text.size());
        // The suffix holds no line feed, so a match that starts within the line ends within it;
        // it starts with a blank, so never inside a multi-byte character.
        std::optional<std::size_t> end;
        std::size_t groupEnd = lineEnd + 1;
        while (!end && groupEnd > group)
            end = suffixEnd(text, --groupEnd, suffix);
        if (!end) {
            from = start + 1;
            continue;
        }
        found.push_back({std::string(text.substr(group, groupEnd - group)), lineOf(text, group)});
        from = *end;
    }
}

constexpr std::size_t fieldCount = 18;

// The 18 fields from `at` on: each the longest run of non-whitespace, the first 17 followed by one
// whitespace character, the last by the rest of its line and a line feed.
std::optional<std::vector<Capture>> fieldsFrom(std::string_view text, std::size_t at) {
    std::vector<Capture> fields;
    for (std::size_t i = 0; i < fieldCount; ++i) {
        const std::size_t start = at;
        while (at < text.size() && !whitespaceAt(text, at))
            at += codePointAt(text, at).length;
        fields.push_back({std::string(text.substr(start, at - start)), lineOf(text, start)});
        if (i + 1 == fieldCount)
            break;
        if (!whitespaceAt(text, at))
            return std::nullopt;
        at += codePointAt(text, at).length;
    }
    if (text.find('\n', at) == std::string_view::npos)
        return std::nullopt;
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

std::optional<std::vector<Capture>> averageFields(std::string_view text) {
    constexpr std::string_view marker = "\nAverage";
    for (std::size_t at = text.find(marker); at != std::string_view::npos; at = text.find(marker, at + 1)) {
        // \s* is greedy: try the longest run of whitespace first, then give back one character at
        // a time (each given back becomes an empty first field and its separator).
        std::vector<std::size_t> runEnds{at + marker.size()};
        while (whitespaceAt(text, runEnds.back()))
            runEnds.push_back(runEnds.back() + codePointAt(text, runEnds.back()).length);
        for (auto end = runEnds.rbegin(); end != runEnds.rend(); ++end)
            if (auto fields = fieldsFrom(text, *end))
                return fields;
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
