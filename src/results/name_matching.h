#pragma once

#include "db/similarity.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace sonavel::results {

// A text as the database's collation weighs it: one unit per 16-bit weight of WEIGHT_STRING. Under
// the schema's utf8mb4_polish_ci "Łódź" and "łódź" weigh the same while "l" and "ł" stay apart, so
// texts compared by these keys fold letters exactly as the server's = and LIKE do.
using CollationKey = std::u32string;

// The key of WEIGHT_STRING's bytes (big-endian 16-bit weights; an odd last byte counts alone).
CollationKey collationKey(std::string_view weightBytes);

// Ratios from this one up count as a similar name.
inline constexpr double similarEnough = 0.8;

// How like a searched text a name is, by the similarity ratio of the duplicate check: the best ratio
// of the text against the whole name and against each run of as many of the name's words as the text
// has, so that "welna mineralna" finds "Wełna mineralna 50 mm ROCKWOOL". Zero below similarEnough.
class NameSimilarity {
public:
    // `wordSeparator` is the weight of a blank.
    NameSimilarity(CollationKey text, char32_t wordSeparator);

    double operator()(std::u32string_view name) const;

private:
    double best(std::u32string_view name) const;

    char32_t separator_;
    CollationKey text_;
    std::size_t words_;
    SimilarityMatcher matcher_;
};

} // namespace sonavel::results
