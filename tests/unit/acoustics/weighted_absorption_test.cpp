/*
 * Tests decimal rounding and the absorption ratings built on it: halfway values rounded as their
 * decimal text reads, practical absorption per octave in steps of 0.05, the weighted αw with its
 * shape indicators and class, and the class boundaries. Expected results are integer counts of
 * hundredths (or of the requested decimal unit), so every comparison is exact and no floating
 * tolerance is needed.
 */
#include "acoustics/acoustics_error.h"
#include "acoustics/decimal_rounding.h"
#include "acoustics/weighted_absorption.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace sonavel::acoustics {
namespace {

RatedOctaves rated(std::initializer_list<double> values) {
    RatedOctaves octaves;
    std::size_t i = 0;
    for (const double value : values)
        octaves[i++] = Hundredths::nearest(value);
    return octaves;
}

// Units are the value times 10^decimals, rounded half away from zero as the written decimal says:
// 0.345 gives 35 though the double 0.345 lies just below it, −2.5 gives −3, and 19.999999999999996
// at no decimals gives 20.
TEST(DecimalRounding, HalfwayValuesRoundAsTheirDecimalsSay) {
    struct Case {
        double value;
        int decimals;
        std::int64_t units;
    };
    const Case cases[] = {
        {0.345, 2, 35},
        {-0.345, 2, -35},
        {0.145, 2, 15},
        {0.575, 2, 58},
        {0.344999, 2, 34},
        {2.5, 0, 3},
        {-2.5, 0, -3},
        {2.4999, 0, 2},
        {19.999999999999996, 0, 20},
        {123.4565, 3, 123457},
        {1e-20, 2, 0},
        {0.0, 2, 0},
        {0.005, 2, 1},
        {1e14, 0, 100000000000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roundToUnits(c.value, c.decimals), c.units) << c.value << " to " << c.decimals;
    // A NaN, and a value whose units cannot fit a 64-bit count (1e300 × 100), raise AcousticsError
    // instead of returning a count.
    EXPECT_THROW(roundToUnits(std::numeric_limits<double>::quiet_NaN(), 2), AcousticsError);
    EXPECT_THROW(roundToUnits(1e300, 2), AcousticsError);
    // numberText writes 0.1 as "0.1" and not as a longer expansion of the double.
    EXPECT_EQ(numberText(0.1), "0.1");
}

// The mean to two decimals, then the nearest step of 0.05, capped at 1.00.
TEST(PracticalAbsorption, MeanRoundedToHundredthsThenToSteps) {
    struct Case {
        double a, b, c;
        std::int64_t expected;
    };
    // Worked steps: a mean of 0.13 is 0.02 from 0.15 and 0.03 from 0.10, so 15; 0.17 goes to 15
    // and 0.18 to 20; a mean of −0.06 goes to −5; a mean of 1.1167 is capped at 100.
    const Case cases[] = {
        {0.12, 0.12, 0.12, 10},
        {0.13, 0.13, 0.13, 15},
        {0.17, 0.17, 0.17, 15},
        {0.18, 0.18, 0.18, 20},
        {0.30, 0.31, 0.32, 30},
        {0.33, 0.34, 0.35, 35},
        // Halfway means that binary arithmetic puts just below: 0.575 and 0.075 are 0.58 and 0.08.
        {0.57, 0.58, 0.575, 60},
        {0.075, 0.075, 0.075, 10},
        {0.12, 0.13, 0.125, 15},
        {1.10, 1.05, 1.20, 100},
        {0.98, 1.05, 1.02, 100},
        {-0.05, 0.0, 0.02, 0},
        {-0.10, -0.05, -0.03, -5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(practicalAbsorption(c.a, c.b, c.c).count, c.expected) << c.a << " " << c.b << " " << c.c;
}

// Octave k gets bands 0.1k + 0.02, 0.1k and 0.1k; their mean 0.1k + 0.0067 rounds to 0.1k + 0.01,
// and the 0.05 step then drops it to 0.1k, giving 0, 10, …, 50.
TEST(PracticalAbsorption, OctavesTakeTheirThreeBands) {
    PerBand<double> alphaS{};
    for (std::size_t band = 0; band < bandCount; ++band)
        alphaS[band] = 0.1 * static_cast<double>(band / 3) + (band % 3 == 0 ? 0.02 : 0.0);
    const auto practical = practicalAbsorption(alphaS);
    const std::int64_t expected[] = {0, 10, 20, 30, 40, 50};
    for (std::size_t octave = 0; octave < octaveCount; ++octave)
        EXPECT_EQ(practical[octave].count, expected[octave]) << octaveFrequencies[octave];
}

// Each case gives five rated octaves and the αw, indicator letters and class the standard's
// procedure must produce; "MH" marks the third and fifth octaves, "L" the first.
TEST(WeightedAbsorption, ExamplesOfTheStandard) {
    struct Case {
        const char* name;
        RatedOctaves practical;
        std::int64_t alphaW;
        std::string indicators;
        AbsorptionClass absorptionClass;
    };
    const Case cases[] = {
        {"Annex A.1", rated({0.35, 0.70, 0.65, 0.60, 0.55}), 60, "", AbsorptionClass::C},
        {"Annex A.2", rated({0.35, 1.00, 0.65, 0.60, 0.55}), 60, "M", AbsorptionClass::C},
        // Unfavourable deviations adding up to exactly 0.10 are allowed: 0.65, not 0.60.
        {"sum at the limit", rated({0.35, 0.70, 0.65, 0.65, 0.55}), 65, "", AbsorptionClass::C},
        // Excesses of exactly 0.25 over the shifted curve (0.40/0.60/0.60/0.60/0.50) mark the octave.
        {"margin at 1000 and 4000 Hz", rated({0.35, 0.70, 0.85, 0.60, 0.75}), 60, "MH", AbsorptionClass::C},
        {"margin just missed", rated({0.35, 0.70, 0.80, 0.60, 0.70}), 60, "", AbsorptionClass::C},
        {"low frequencies", rated({0.90, 0.45, 0.40, 0.45, 0.50}), 45, "L", AbsorptionClass::D},
        {"full absorber", rated({1.00, 1.00, 1.00, 1.00, 1.00}), 100, "", AbsorptionClass::A},
        {"nothing absorbed", rated({0.00, 0.00, 0.00, 0.00, 0.00}), 0, "", AbsorptionClass::NotClassified},
        {"below the empty room", rated({-0.10, -0.10, -0.10, -0.10, -0.10}), -10, "",
         AbsorptionClass::NotClassified},
    };
    for (const auto& c : cases) {
        const WeightedAbsorption result = weightedAbsorption(c.practical);
        EXPECT_EQ(result.alphaW.count, c.alphaW) << c.name;
        EXPECT_EQ(result.indicators.letters(), c.indicators) << c.name;
        EXPECT_EQ(result.absorptionClass, c.absorptionClass) << c.name;
        // αw is read off the shifted reference curve at its second rated octave, so that value
        // always equals αw.
        EXPECT_EQ(result.shiftedCurve[1], result.alphaW) << c.name;
    }
}

// The first of six octaves is dropped: its 1.00 is ignored, and the remaining five are the Annex
// A.2 values, giving αw 0.60 with "M".
TEST(WeightedAbsorption, SixOctavesLeaveOutThe125HzOctave) {
    const PerOctave<Hundredths> practical{Hundredths{100}, Hundredths{35}, Hundredths{100},
                                          Hundredths{65},  Hundredths{60}, Hundredths{55}};
    const WeightedAbsorption result = weightedAbsorption(practical);
    EXPECT_EQ(result.alphaW.count, 60);
    EXPECT_EQ(result.indicators.letters(), "M");
    const std::int64_t curve[] = {40, 60, 60, 60, 50};
    for (std::size_t i = 0; i < ratedOctaveCount; ++i)
        EXPECT_EQ(result.shiftedCurve[i].count, curve[i]);
}

// A stored αw is enough to rebuild its curve: the curve lies 0.20 below αw at the first octave and
// 0.10 below at the last, so 0.85 gives 65/85/85/85/75.
TEST(WeightedAbsorption, TheShiftedCurveOfAStoredRatingIsTheCurveItWasReadFrom) {
    for (const RatedOctaves& practical :
         {rated({0.35, 0.70, 0.65, 0.60, 0.55}), rated({0.90, 0.45, 0.40, 0.45, 0.50}),
          rated({1.00, 1.00, 1.00, 1.00, 1.00})}) {
        const WeightedAbsorption result = weightedAbsorption(practical);
        EXPECT_EQ(shiftedReferenceCurve(result.alphaW), result.shiftedCurve);
    }
    const std::int64_t curve[] = {65, 85, 85, 85, 75};
    const RatedOctaves shifted = shiftedReferenceCurve(Hundredths{85});
    for (std::size_t i = 0; i < ratedOctaveCount; ++i)
        EXPECT_EQ(shifted[i].count, curve[i]);
}

// For the tested steps, A starts at 0.90, B at 0.80, C at 0.60, D at 0.30 and E at 0.15; anything
// lower is "niesklasyfikowany".
TEST(AbsorptionClass, BoundariesOfTheClasses) {
    struct Case {
        std::int64_t alphaW;
        const char* name;
    };
    const Case cases[] = {{100, "A"},
                          {95, "A"},
                          {90, "A"},
                          {85, "B"},
                          {80, "B"},
                          {75, "C"},
                          {60, "C"},
                          {55, "D"},
                          {30, "D"},
                          {25, "E"},
                          {15, "E"},
                          {10, "niesklasyfikowany"},
                          {0, "niesklasyfikowany"}};
    for (const auto& c : cases)
        EXPECT_EQ(absorptionClassName(absorptionClassOf(Hundredths{c.alphaW})), c.name) << c.alphaW;
}

} // namespace
} // namespace sonavel::acoustics
