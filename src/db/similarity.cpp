#include "db/similarity.h"

#include <algorithm>
#include <map>

namespace sonavel {

void decodeCodePoints(std::string_view utf8, std::u32string& out) {
    out.resize(utf8.size());
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out[count++] = lead;
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t c = 0;
        if (lead >= 0xC2 && lead < 0xE0) {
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
        out[count++] = valid ? c : U'\uFFFD';
        i += valid ? length : 1;
    }
    out.resize(count);
}

std::u32string codePoints(std::string_view utf8) {
    std::u32string result;
    decodeCodePoints(utf8, result);
    return result;
}

SimilarityMatcher::SimilarityMatcher(std::u32string newText) : b_(std::move(newText)) {
    std::map<char32_t, std::vector<std::size_t>> positions;
    for (std::size_t j = 0; j < b_.size(); ++j)
        positions[b_[j]].push_back(j);
    // In a long text, characters that occur in more than one percent of it (blanks, common
    // letters) cannot start a matching block; blocks are still lengthened across them.
    const std::size_t limit = b_.size() / 100 + 1;
    slotOfSmallChar_.assign(0x800, -1);
    for (auto& [c, where] : positions) {
        if (c < slotOfSmallChar_.size())
            slotOfSmallChar_[c] = static_cast<int>(allChars_.size());
        allChars_.push_back(c);
        allCounts_.push_back(where.size());
        if (b_.size() >= 200 && where.size() > limit)
            where.clear();
        where_.push_back(std::move(where));
    }
}

int SimilarityMatcher::slotOf(char32_t c) const {
    if (c < slotOfSmallChar_.size())
        return slotOfSmallChar_[c];
    const auto found = std::lower_bound(allChars_.begin(), allChars_.end(), c);
    return found != allChars_.end() && *found == c ? static_cast<int>(found - allChars_.begin()) : -1;
}

// The buffers of one ratio computation, reused by every block search in it.
struct SimilarityMatcher::Scratch {
    void reset(std::size_t length) {
        previous.assign(length + 1, 0);
        current.assign(length + 1, 0);
        previousSet.clear();
        currentSet.clear();
    }

    std::vector<std::size_t> previous;
    std::vector<std::size_t> current;
    std::vector<std::size_t> previousSet;
    std::vector<std::size_t> currentSet;
};

// lengths[j + 1] holds the length of the common block ending at a[i - 1] and b[j]; only the
// entries set in a row are cleared before the next one.
SimilarityMatcher::Block SimilarityMatcher::longestMatch(std::u32string_view a, std::size_t alo,
                                                         std::size_t ahi, std::size_t blo, std::size_t bhi,
                                                         Scratch& scratch) const {
    Block best{alo, blo, 0};
    auto& [previous, current, previousSet, currentSet] = scratch;
    for (std::size_t i = alo; i < ahi; ++i) {
        if (const int slot = slotOf(a[i]); slot >= 0) {
            const auto* where = &where_[static_cast<std::size_t>(slot)];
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
    thread_local Scratch scratch;
    scratch.reset(b_.size());
    std::size_t matched = 0;
    struct Range {
        std::size_t alo, ahi, blo, bhi;
    };
    std::vector<Range> ranges{{0, a.size(), 0, b_.size()}};
    while (!ranges.empty()) {
        const Range range = ranges.back();
        ranges.pop_back();
        const Block block = longestMatch(a, range.alo, range.ahi, range.blo, range.bhi, scratch);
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

bool SimilarityMatcher::mayExceed(std::u32string_view a, double threshold) const {
    const std::size_t total = a.size() + b_.size();
    if (total == 0)
        return 1.0 > threshold;
    // The length alone bounds the ratio; most rows end here.
    if (2.0 * static_cast<double>(std::min(a.size(), b_.size())) / static_cast<double>(total) <= threshold)
        return false;
    thread_local std::vector<std::size_t> available;
    available.assign(allCounts_.begin(), allCounts_.end());
    std::size_t common = 0;
    for (char32_t c : a) {
        const int slot = slotOf(c);
        if (slot >= 0 && available[static_cast<std::size_t>(slot)] > 0) {
            --available[static_cast<std::size_t>(slot)];
            ++common;
        }
    }
    return 2.0 * static_cast<double>(common) / static_cast<double>(total) > threshold;
}

double similarityRatio(std::string_view existing, std::string_view newText) {
    return SimilarityMatcher(codePoints(newText)).ratio(codePoints(existing));
}

} // namespace sonavel
