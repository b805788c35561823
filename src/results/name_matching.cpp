/*
 * Scores names against a searched text by comparing collation keys with SimilarityMatcher. The
 * keys are 16-bit weight strings built from WEIGHT_STRING bytes. The constructor trims separator
 * weights from the text, counts its words and prepares the matcher once. Each call then compares
 * the whole trimmed name and every run of consecutive name words as long as the text, and keeps
 * the best ratio that reaches similarEnough.
 */
#include "results/name_matching.h"

#include "db/similarity.h"

#include <algorithm>
#include <vector>

namespace sonavel::results {
namespace {

std::u32string_view trimmed(std::u32string_view key, char32_t separator) {
    while (!key.empty() && key.front() == separator)
        key.remove_prefix(1);
    while (!key.empty() && key.back() == separator)
        key.remove_suffix(1);
    return key;
}

// Where each word of the key starts and ends.
struct Word {
    std::size_t begin;
    std::size_t end;
};

std::vector<Word> words(std::u32string_view key, char32_t separator) {
    std::vector<Word> result;
    std::size_t i = 0;
    while (i < key.size()) {
        while (i < key.size() && key[i] == separator)
            ++i;
        const std::size_t begin = i;
        while (i < key.size() && key[i] != separator)
            ++i;
        if (i > begin)
            result.push_back({begin, i});
    }
    return result;
}

} // namespace

CollationKey collationKey(std::string_view weightBytes) {
    CollationKey key;
    // Two bytes make one unit, rounding up for an odd count. The bytes 00 41 12 give the units
    // 0x0041 and 0x1200, because a lone last byte becomes the high half with a zero low half.
    key.reserve((weightBytes.size() + 1) / 2);
    for (std::size_t i = 0; i < weightBytes.size(); i += 2) {
        const auto high = static_cast<unsigned char>(weightBytes[i]);
        const auto low = i + 1 < weightBytes.size() ? static_cast<unsigned char>(weightBytes[i + 1]) : 0u;
        key.push_back(static_cast<char32_t>(high << 8 | low));
    }
    return key;
}

// text_ is declared before words_ and matcher_, which read the trimmed text, so the order of the
// members must not change.
NameSimilarity::NameSimilarity(CollationKey text, char32_t wordSeparator)
    : separator_(wordSeparator), text_(trimmed(text, wordSeparator)), words_(words(text_, separator_).size()),
      matcher_(text_) {}

double NameSimilarity::best(std::u32string_view name) const {
    // A little below the threshold: mayExceed asks for more than it, a ratio equal to it counts.
    constexpr double margin = 1e-9;
    double best = 0;
    // The ratio is computed only for a part that mayExceed lets through, which spares the full
    // comparison for parts that cannot reach the threshold.
    const auto consider = [&](std::u32string_view part) {
        if (matcher_.mayExceed(part, similarEnough - margin))
            best = std::max(best, matcher_.ratio(part));
    };
    consider(name);
    const std::vector<Word> nameWords = words(name, separator_);
    // Windows are tried only when the name has more words than the text. A two-word text against
    // "Wełna mineralna 50 mm ROCKWOOL" (five words) tries four windows, with first running from 0
    // to 3.
    if (words_ == 0 || nameWords.size() <= words_)
        return best;
    for (std::size_t first = 0; first + words_ <= nameWords.size(); ++first) {
        const Word& from = nameWords[first];
        const Word& to = nameWords[first + words_ - 1];
        // A window runs from its first word's start to its last word's end, so the separators
        // between those words stay as they are in the name.
        consider(name.substr(from.begin, to.end - from.begin));
    }
    return best;
}

double NameSimilarity::operator()(std::u32string_view name) const {
    // An empty text, or one made only of separators, scores zero against every name.
    if (text_.empty())
        return 0;
    const double ratio = best(trimmed(name, separator_));
    // Any ratio below the threshold becomes 0, so callers can take any nonzero score as a match.
    return ratio >= similarEnough ? ratio : 0;
}

} // namespace sonavel::results
