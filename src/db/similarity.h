#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sonavel {

// The code points of a UTF-8 text; a byte that is not part of a valid sequence counts as U+FFFD.
std::u32string codePoints(std::string_view utf8);
// The same into a buffer that is reused across many texts.
void decodeCodePoints(std::string_view utf8, std::u32string& out);

// Gestalt pattern matching (Ratcliff/Obershelp) of an existing text against a new one, on code
// points, case-sensitive: 2M / (|existing| + |new|), 1 for two empty texts. The order matters: when
// the new text has 200 characters or more, its frequent characters cannot start a matching block.
class SimilarityMatcher {
public:
    explicit SimilarityMatcher(std::u32string newText);

    double ratio(std::u32string_view existing) const;
    // False when the ratio surely does not exceed the threshold: neither the lengths nor the
    // characters the two texts share (counted with repetition, regardless of order) allow it.
    bool mayExceed(std::u32string_view existing, double threshold) const;

private:
    struct Block {
        std::size_t i;
        std::size_t j;
        std::size_t size;
    };
    struct Scratch;
    Block longestMatch(std::u32string_view a, std::size_t alo, std::size_t ahi, std::size_t blo,
                       std::size_t bhi, Scratch& scratch) const;
    // The index of a character in allChars_, or -1.
    int slotOf(char32_t c) const;

    std::u32string b_;
    std::u32string allChars_;                     // distinct characters of the new text, sorted
    std::vector<std::size_t> allCounts_;          // how often each occurs
    std::vector<std::vector<std::size_t>> where_; // where each occurs, ascending; none when frequent
    std::vector<int> slotOfSmallChar_;            // index into allChars_ for code points below 0x800
};

// The ratio of two UTF-8 texts, the existing one first.
double similarityRatio(std::string_view existing, std::string_view newText);

} // namespace sonavel
