/*
 * Turns report job names into titles for people and into file-name stems that fit the report
 * folder. documentJobName takes jobNameLimit's byte budget for the folder and hands it to
 * fittingFileStem, which keeps a short name whole and otherwise shortens it behind a hash tail.
 * languageSuffix serves both the title and the stem, so both keep a trailing PL or EN apart from
 * the rest of the name.
 */
#include "core/document_names.h"

#include <algorithm>
#include <cstdint>
#include <unistd.h>

namespace sonavel {
namespace fs = std::filesystem;

namespace {

// Each byte is xored in as unsigned and then multiplied, the FNV-1a order, so bytes of Polish
// letters hash the same whatever the signedness of char.
std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string_view languageSuffix(std::string_view name) {
    if (name.ends_with("PL") || name.ends_with("EN"))
        return name.substr(name.size() - 2);
    return {};
}

} // namespace

std::string reportCardTitle(std::string_view jobName) {
    std::string_view name = jobName;
    // The size test leaves a name that is exactly "reportCard" as it is, giving "Karta:
    // reportCard" rather than an empty title.
    if (name.starts_with("reportCard") && name.size() > std::string_view("reportCard").size())
        name.remove_prefix(std::string_view("reportCard").size());
    const std::string_view language = languageSuffix(name);
    // A name that is only "PL" or "EN" has no title part to set apart, so it is shown whole.
    if (language.empty() || name.size() == language.size())
        return "Karta: " + std::string(name);
    name.remove_suffix(language.size());
    while (name.ends_with(' '))
        name.remove_suffix(1);
    return "Karta: " + std::string(name) + " (" + std::string(language) + ")";
}

std::string mainReportTitle(bool english) {
    return english ? "Raport główny (EN)" : "Raport główny (PL)";
}

std::string fittingFileStem(std::string_view name, std::size_t maxBytes) {
    if (name.size() <= maxBytes && name.find('/') == std::string_view::npos)
        return std::string(name);
    static constexpr char hex[] = "0123456789abcdef";
    const auto hash = static_cast<std::uint32_t>(fnv1a(name));
    std::string tail = "-";
    for (int shift = 28; shift >= 0; shift -= 4)
        tail += hex[(hash >> shift) & 0xF];
    const std::string_view language = languageSuffix(name);
    tail += language;
    const std::string_view start = name.substr(0, name.size() - language.size());
    // When the tail alone is longer than maxBytes the budget is zero and the stem is the tail
    // only.
    const std::size_t budget = maxBytes > tail.size() ? maxBytes - tail.size() : 0;
    // Cut at a character boundary, never inside a Polish letter.
    std::size_t end = std::min(start.size(), budget);
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to a lead byte, so a two-byte letter
    // across the cut is dropped whole: "abł" with budget 3 gives end 2 and "ab".
    while (end > 0 && end < start.size() && (static_cast<unsigned char>(start[end]) & 0xC0) == 0x80)
        --end;
    std::string stem(start.substr(0, end));
    std::replace(stem.begin(), stem.end(), '/', '_');
    return stem + tail;
}

std::size_t jobNameLimit(const fs::path& folder) {
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t nameMax = limit > 0 ? static_cast<std::size_t>(limit) : 255;
    // A failing pathconf falls back to 255 bytes; the suffix is taken off without going below
    // zero.
    return nameMax - std::min(nameMax, failedLogSuffix.size());
}

std::string documentJobName(std::string_view name, const fs::path& folder) {
    return fittingFileStem(name, jobNameLimit(folder));
}

} // namespace sonavel
