// The similarity of names to a searched text, on collation keys. The keys here are code points with
// ASCII letters folded to lower case, as a _ci collation folds them, while "ł" stays apart from "l", as the
// Polish collation keeps it.
#include "db/similarity.h"
#include "results/name_matching.h"

#include <gtest/gtest.h>
#include <string>

namespace sonavel::results {
namespace {

CollationKey key(std::string_view text) {
    CollationKey folded = codePoints(text);
    for (char32_t& c : folded)
        if (c >= U'A' && c <= U'Z')
            c += U'a' - U'A';
    return folded;
}

TEST(NameMatching, WeightStringBytesBecomeOneUnitPerWeight) {
    EXPECT_EQ(collationKey(std::string("\x0e\x8b\x0f\x2f", 4)), (CollationKey{0x0E8B, 0x0F2F}));
    EXPECT_EQ(collationKey(std::string("\x02\x09\x10", 3)), (CollationKey{0x0209, 0x1000}));
    EXPECT_EQ(collationKey(""), CollationKey{});
}

TEST(NameMatching, ANameIsSimilarByItselfOrByARunOfAsManyWordsAsTheText) {
    struct Case {
        const char* text;
        const char* name;
        double ratio; // 0: not similar
    };
    const Case cases[] = {
        // Two of the name's words against the two of the text: one letter differs of 15.
        {"welna mineralna", "Wełna mineralna 50 mm ROCKWOOL", 28.0 / 30},
        {"welna", "WEŁNA SZKLANA 40 mm", 0.8},
        {"wełny", "Wełna mineralna", 0.8},
        {"Pianka melaminowa", "pianka melaminowa", 1.0},
        {"  pianka  ", "pianka", 1.0},
        // Below the threshold: 10/13.
        {"pianka", "Pianmat Tech", 0.0},
        // A text longer than the name compares with the whole name only.
        {"wełna mineralna skalna", "wełna", 0.0},
        {"", "wełna", 0.0},
    };
    for (const Case& c : cases) {
        const NameSimilarity similarity(key(c.text), U' ');
        EXPECT_NEAR(similarity(key(c.name)), c.ratio, 1e-12) << c.text << " / " << c.name;
    }
}

TEST(NameMatching, TheBestRunCountsWhereverItStands) {
    const NameSimilarity similarity(key("melaminowa"), U' ');
    EXPECT_NEAR(similarity(key("Pianka melaminowa 50 mm")), 1.0, 1e-12);
    EXPECT_NEAR(similarity(key("Pianka melaminova")), 18.0 / 20, 1e-12);
    EXPECT_EQ(similarity(key("Pianka poliuretanowa")), 0.0);
}

} // namespace
} // namespace sonavel::results
