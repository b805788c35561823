// Where a tube sample's values go among the one-third-octave columns of the results database.
#include "platform/stage_end.h"
#include "tube/upload.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sonavel {
namespace {

using ::testing::HasSubstr;

// Values read "0.10", "0.11" and so on by position, so each placed value shows which input it came
// from.
measurement sample(std::vector<std::string> frequencies) {
    measurement m;
    m.name = "Pianka";
    m.basename = "Pianka 25";
    m.frequency = std::move(frequencies);
    for (std::size_t i = 0; i < m.frequency.size(); ++i)
        m.absorption.push_back("0." + std::to_string(10 + i));
    return m;
}

// The frequencies of the three tubes as the tube software writes them (one-third octaves from
// 50 Hz, or exact base-2 thirds from 100 Hz), and a few odd ones.
TEST(ImpedanceBands, EachValueGoesToTheNearestNominalBandWithinASixthOfAnOctave) {
    // Band index 0 is 100 Hz, 10 is 1000 Hz and 17 is 5000 Hz. 90 Hz still lands in band 0, while
    // 89 Hz, below the lowest band, and 6350 Hz, above the highest, are dropped without error.
    struct Case {
        const char* what;
        std::vector<std::string> frequencies;
        std::vector<std::pair<std::size_t, std::size_t>> placed; // band index, value index
    };
    const Case cases[] = {
        {"large tube from 50 Hz: 50, 63 and 80 Hz have no column",
         {"50", "63", "80", "100", "125", "160", "200", "250", "315", "400", "500", "630", "800", "1000",
          "1250", "1600"},
         {{0, 3},
          {1, 4},
          {2, 5},
          {3, 6},
          {4, 7},
          {5, 8},
          {6, 9},
          {7, 10},
          {8, 11},
          {9, 12},
          {10, 13},
          {11, 14},
          {12, 15}}},
        {"exact thirds: 126 Hz is 125 Hz, 6350 Hz and above are left out",
         {"1008", "1270", "1600", "2016", "2540", "3175", "4000", "5040", "6350", "8000", "10079", "12699"},
         {{10, 0}, {11, 1}, {12, 2}, {13, 3}, {14, 4}, {15, 5}, {16, 6}, {17, 7}}},
        {"just inside the outer bands", {"90", "5600"}, {{0, 0}, {17, 1}}},
        {"nearer to 80 Hz than to 100 Hz", {"89"}, {}},
        {"decimal frequency texts", {"99.6", "125.89"}, {{0, 0}, {1, 1}}},
        {"no values", {}, {}},
    };
    for (const Case& c : cases) {
        const measurement m = sample(c.frequencies);
        ThirdOctaveValues expected;
        // Bands not listed in placed stay at their default in ThirdOctaveValues.
        for (const auto& [band, value] : c.placed)
            expected[band] = m.absorption[value];
        EXPECT_EQ(impedanceBandValues(m), expected) << c.what;
    }
}

TEST(ImpedanceBands, FrequenciesThatCannotBePlacedEndTheUploadNamingTheSample) {
    struct Case {
        std::vector<std::string> frequencies;
        const char* mentioned;
    };
    // The upload fails on two values in one band, text that is not a number, empty text, zero, a
    // negative value, and a frequency such as 141 Hz that falls between bands.
    const Case cases[] = {
        {{"100", "126", "125"}, "126 Hz i 125 Hz"},
        {{"100", "sto"}, "\"sto\""},
        {{""}, "\"\""},
        {{"0"}, "\"0\""},
        {{"-125"}, "\"-125\""},
        {{"141"}, "141 Hz leży między pasmami"},
    };
    for (const Case& c : cases) {
        try {
            impedanceBandValues(sample(c.frequencies));
            ADD_FAILURE() << c.mentioned << ": placed";
        } catch (const StageError& error) {
            // Every message names the sample by its basename.
            EXPECT_THAT(error.what(), HasSubstr("próbka \"Pianka 25\"")) << c.mentioned;
            EXPECT_THAT(error.what(), HasSubstr(c.mentioned));
        }
    }
    // Fewer absorption values than frequencies also ends the upload.
    measurement uneven = sample({"100", "125"});
    uneven.absorption.pop_back();
    EXPECT_THROW(impedanceBandValues(uneven), StageError);
}

} // namespace
} // namespace sonavel
