#include "db/similarity.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>

namespace sonavel {
namespace {

// An independent, exhaustive form of the same matching: every start pair is tried and its run
// counted directly, so it shares nothing with the indexed search under test.
std::size_t referenceMatched(const std::u32string& a, const std::u32string& b, std::size_t alo,
                             std::size_t ahi, std::size_t blo, std::size_t bhi,
                             const std::map<char32_t, bool>& frequent) {
    std::size_t bestI = alo, bestJ = blo, best = 0;
    for (std::size_t i = alo; i < ahi; ++i)
        for (std::size_t j = blo; j < bhi; ++j) {
            std::size_t k = 0;
            while (i + k < ahi && j + k < bhi && a[i + k] == b[j + k] && !frequent.at(b[j + k]))
                ++k;
            if (k > best) {
                bestI = i;
                bestJ = j;
                best = k;
            }
        }
    while (bestI > alo && bestJ > blo && a[bestI - 1] == b[bestJ - 1]) {
        --bestI;
        --bestJ;
        ++best;
    }
    while (bestI + best < ahi && bestJ + best < bhi && a[bestI + best] == b[bestJ + best])
        ++best;
    if (best == 0)
        return 0;
    std::size_t total = best;
    if (alo < bestI && blo < bestJ)
        total += referenceMatched(a, b, alo, bestI, blo, bestJ, frequent);
    if (bestI + best < ahi && bestJ + best < bhi)
        total += referenceMatched(a, b, bestI + best, ahi, bestJ + best, bhi, frequent);
    return total;
}

double referenceRatio(const std::u32string& a, const std::u32string& b) {
    if (a.empty() && b.empty())
        return 1.0;
    std::map<char32_t, std::size_t> counts;
    for (char32_t c : b)
        ++counts[c];
    std::map<char32_t, bool> frequent;
    for (auto [c, n] : counts)
        frequent[c] = b.size() >= 200 && n > b.size() / 100 + 1;
    const std::size_t matched = referenceMatched(a, b, 0, a.size(), 0, b.size(), frequent);
    return 2.0 * static_cast<double>(matched) / static_cast<double>(a.size() + b.size());
}

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

struct RatioCase {
    const char* what;
    std::string existing;
    std::string newText;
    double expected;
};

TEST(SimilarityRatio, WorkedOutCases) {
    const std::vector<RatioCase> cases{
        {"order matters, one way", "ab", "bacb", 4.0 / 6},
        {"order matters, other way", "bacb", "ab", 2.0 / 6},
        {"one differing letter of five", "abcde", "abcdx", 0.8},
        {"Polish word endings", "Akustyka", "Akustyki", 14.0 / 16},
        {"two empty texts", "", "", 1.0},
        {"empty against text", "", "abc", 0.0},
        {"case matters", "ABC", "abc", 0.0},
        {"Polish letters count once", "Łódź", "Lódź", 6.0 / 8},
        {"characters outside the BMP", "a😀b", "a😀c", 4.0 / 6},
        {"identical", "Zakład Akustyki", "Zakład Akustyki", 1.0},
        // Long new text: 'a' occurs in more than 3 of its 200 characters, so only 'q' can start a
        // block, which is then lengthened backwards over the two a's before it.
        {"frequent characters lengthened backwards", "aaq", "aaq" + repeated("a", 197), 6.0 / 203},
        // Only 'b' can start a block; the ten a's of the existing text are never matched.
        {"frequent characters never start a block", "b" + repeated("a", 10), repeated("a", 199) + "b",
         2.0 / 211},
        // No block without frequent characters: the empty block at the start is lengthened forwards.
        {"empty block lengthened forwards", repeated("a", 200), repeated("a", 200), 1.0},
        // A short new text has no frequent characters, however long the existing one is.
        {"short new text", repeated("a", 300), "aaaa", 8.0 / 304},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(similarityRatio(c.existing, c.newText), c.expected) << c.what;
        EXPECT_DOUBLE_EQ(referenceRatio(codePoints(c.existing), codePoints(c.newText)), c.expected)
            << "reference: " << c.what;
    }
}

TEST(SimilarityRatio, ExactlyEightTenthsIsNotAboveTheThreshold) {
    EXPECT_FALSE(similarityRatio("abcde", "abcdx") > 0.8);
    EXPECT_TRUE(similarityRatio("Akustyka", "Akustyki") > 0.8);
}

// Random texts over small alphabets (so that long texts have frequent characters and many equal
// blocks compete), both below and above 200 characters, against the exhaustive reference.
TEST(SimilarityRatio, AgreesWithTheExhaustiveFormOnRandomTexts) {
    const std::vector<std::u32string> alphabets{U"ab", U"abc ", U"ąęłńóśźż ", U"a😀𝄞b"};
    std::mt19937 random(20241214);
    for (int round = 0; round < 300; ++round) {
        const auto& alphabet = alphabets[round % alphabets.size()];
        std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
        std::uniform_int_distribution<std::size_t> length(0, round % 3 == 0 ? 320 : 40);
        std::u32string a, b;
        for (std::size_t n = length(random); n > 0; --n)
            a.push_back(alphabet[letter(random)]);
        for (std::size_t n = length(random); n > 0; --n)
            b.push_back(alphabet[letter(random)]);
        ASSERT_DOUBLE_EQ(SimilarityMatcher(b).ratio(a), referenceRatio(a, b)) << "round " << round;
    }
}

TEST(SimilarityRatio, OneMatcherServesManyExistingTexts) {
    const SimilarityMatcher matcher(codePoints("Akustyki"));
    EXPECT_DOUBLE_EQ(matcher.ratio(codePoints("Akustyka")), 14.0 / 16);
    EXPECT_DOUBLE_EQ(matcher.ratio(codePoints("Akustyki")), 1.0);
    EXPECT_DOUBLE_EQ(matcher.ratio(codePoints("Akustyka")), 14.0 / 16);
}

TEST(CodePoints, DecodesUtf8AndReplacesBrokenBytes) {
    EXPECT_EQ(codePoints("zażółć"), U"zażółć");
    EXPECT_EQ(codePoints("😀"), U"😀");
    EXPECT_EQ(codePoints("a\xC5"), U"a\uFFFD");
    EXPECT_EQ(codePoints("\xC0\xAF"), U"\uFFFD\uFFFD");
}

} // namespace
} // namespace sonavel
