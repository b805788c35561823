#include "helpers/database_similarity.h"

#include <algorithm>
#include <map>

namespace sonavel {

std::u32string codePoints(std::string_view utf8) {
    std::u32string result;
    result.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t length = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if (lead >= 0xC2 && lead < 0xE0) {
            length = 2;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            length = 3;
            c = lead & 0x0F;
        } else if (lead >= 0xF0 && lead < 0xF5) {
            length = 4;
            c = lead & 0x07;
        }
        bool valid = length > 0 && i + length <= utf8.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        valid = valid && !(length == 3 && c < 0x800) && !(length == 4 && (c < 0x10000 || c > 0x10FFFF)) &&
                !(c >= 0xD800 && c <= 0xDFFF);
        if (valid) {
            result.push_back(c);
            i += length;
        } else {
            result.push_back(U'\uFFFD');
            ++i;
        }
    }
    return result;
}

SimilarityMatcher::SimilarityMatcher(std::u32string newText) : b_(std::move(newText)) {
    std::map<char32_t, std::vector<std::size_t>> positions;
    for (std::size_t j = 0; j < b_.size(); ++j)
        positions[b_[j]].push_back(j);
    // In a long text, characters that occur in more than one percent of it (blanks, common
    // letters) cannot start a matching block; blocks are still lengthened across them.
    const std::size_t limit = b_.size() / 100 + 1;
    for (auto& [c, where] : positions) {
        if (b_.size() >= 200 && where.size() > limit)
            continue;
        sortedChars_.push_back(c);
        where_.push_back(std::move(where));
    }
}

const std::vector<std::size_t>* SimilarityMatcher::positionsOf(char32_t c) const {
    const auto found = std::lower_bound(sortedChars_.begin(), sortedChars_.end(), c);
    if (found == sortedChars_.end() || *found != c)
        return nullptr;
    return &where_[static_cast<std::size_t>(found - sortedChars_.begin())];
}

// lengths[j + 1] holds the length of the common block ending at a[i - 1] and b[j]; only the
// entries set in a row are cleared before the next one.
SimilarityMatcher::Block SimilarityMatcher::longestMatch(std::u32string_view a, std::size_t alo,
                                                         std::size_t ahi, std::size_t blo, std::size_t bhi,
                                                         std::vector<std::size_t>& previous,
                                                         std::vector<std::size_t>& current) const {
    Block best{alo, blo, 0};
    std::vector<std::size_t> previousSet;
    std::vector<std::size_t> currentSet;
    for (std::size_t i = alo; i < ahi; ++i) {
        const auto* where = positionsOf(a[i]);
        if (where) {
            for (auto j = std::lower_bound(where->begin(), where->end(), blo); j != where->end() && *j < bhi;
                 ++j) {
                const std::size_t k = previous[*j] + 1;
                current[*j + 1] = k;
                currentSet.push_back(*j + 1);
                // Strictly longer only: the earliest block in the existing text, then in the new one.
                if (k > best.size)
                    best = Block{i + 1 - k, *j + 1 - k, k};
            }
        }
        for (std::size_t index : previousSet)
            previous[index] = 0;
        previousSet.clear();
        std::swap(previous, current);
        std::swap(previousSet, currentSet);
    }
    for (std::size_t index : previousSet)
        previous[index] = 0;
    while (best.i > alo && best.j > blo && a[best.i - 1] == b_[best.j - 1]) {
        --best.i;
        --best.j;
        ++best.size;
    }
    while (best.i + best.size < ahi && best.j + best.size < bhi &&
           a[best.i + best.size] == b_[best.j + best.size])
        ++best.size;
    return best;
}

double SimilarityMatcher::ratio(std::u32string_view a) const {
    const std::size_t total = a.size() + b_.size();
    if (total == 0)
        return 1.0;
    std::vector<std::size_t> previous(b_.size() + 1, 0);
    std::vector<std::size_t> current(b_.size() + 1, 0);
    std::size_t matched = 0;
    struct Range {
        std::size_t alo, ahi, blo, bhi;
    };
    std::vector<Range> ranges{{0, a.size(), 0, b_.size()}};
    while (!ranges.empty()) {
        const Range range = ranges.back();
        ranges.pop_back();
        const Block block = longestMatch(a, range.alo, range.ahi, range.blo, range.bhi, previous, current);
        if (block.size == 0)
            continue;
        matched += block.size;
        if (range.alo < block.i && range.blo < block.j)
            ranges.push_back({range.alo, block.i, range.blo, block.j});
        if (block.i + block.size < range.ahi && block.j + block.size < range.bhi)
            ranges.push_back({block.i + block.size, range.ahi, block.j + block.size, range.bhi});
    }
    return 2.0 * static_cast<double>(matched) / static_cast<double>(total);
}

double similarityRatio(std::string_view existing, std::string_view newText) {
    return SimilarityMatcher(codePoints(newText)).ratio(codePoints(existing));
}

} // namespace sonavel
