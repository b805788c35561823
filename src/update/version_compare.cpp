/*
 * Parses versions made of dot-separated decimal numbers and orders them numerically.
 * compareVersions runs versionParts on both texts, pads the shorter list with zeros and compares
 * part by part.
 */
#include "update/version_compare.h"

#include "update/update_error.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace sonavel {

std::optional<std::vector<unsigned long>> versionParts(std::string_view version) {
    std::vector<unsigned long> parts;
    std::size_t start = 0;
    while (true) {
        // find gives npos after the last dot, which becomes the text's end; e.g. 1.2.12 gives 1, 2
        // and 12.
        const std::size_t dot = std::min(version.find('.', start), version.size());
        const std::string_view part = version.substr(start, dot - start);
        // An empty part refuses leading, trailing or doubled dots and the empty text.
        if (part.empty() ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        unsigned long value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // A part too large for unsigned long fails here.
        if (error != std::errc{} || end != part.data() + part.size())
            return std::nullopt;
        parts.push_back(value);
        if (dot == version.size())
            return parts;
        start = dot + 1;
    }
}

std::strong_ordering compareVersions(std::string_view left, std::string_view right) {
    const auto a = versionParts(left);
    const auto b = versionParts(right);
    if (!a || !b)
        throw UpdateError("nieprawidłowy numer wersji \"" + std::string(a ? right : left) + "\"");
    const std::size_t count = std::max(a->size(), b->size());
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned long x = i < a->size() ? (*a)[i] : 0;
        const unsigned long y = i < b->size() ? (*b)[i] : 0;
        if (x != y)
            return x <=> y;
    }
    return std::strong_ordering::equal;
}

} // namespace sonavel
