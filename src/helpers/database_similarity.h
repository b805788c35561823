#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sonavel {

// The code points of a UTF-8 text; a byte that is not part of a valid sequence counts as U+FFFD.
std::u32string codePoints(std::string_view utf8);

// Gestalt pattern matching (Ratcliff/Obershelp) of an existing text against a new one, on code
// points, case-sensitive: 2M / (|existing| + |new|), 1 for two empty texts. The order matters: when
// the new text has 200 characters or more, its frequent characters cannot start a matching block.
class SimilarityMatcher {
public:
    explicit SimilarityMatcher(std::u32string newText);

    double ratio(std::u32string_view existing) const;

private:
    struct Block {
        std::size_t i;
        std::size_t j;
        std::size_t size;
    };
    Block longestMatch(std::u32string_view a, std::size_t alo, std::size_t ahi, std::size_t blo,
                       std::size_t bhi, std::vector<std::size_t>& previous,
                       std::vector<std::size_t>& current) const;
    const std::vector<std::size_t>* positionsOf(char32_t c) const;

    std::u32string b_;
    std::u32string sortedChars_;                  // distinct non-frequent characters of the new text
    std::vector<std::vector<std::size_t>> where_; // their positions, ascending, parallel to sortedChars_
};

// The ratio of two UTF-8 texts, the existing one first.
double similarityRatio(std::string_view existing, std::string_view newText);

} // namespace sonavel
