#include "acoustics/dl_alpha.h"

#include <gtest/gtest.h>

namespace sonavel::acoustics {
namespace {

PerBand<double> uniform(double alpha) {
    PerBand<double> alphaS;
    alphaS.fill(alpha);
    return alphaS;
}

TEST(DlAlpha, UniformAbsorption) {
    struct Case {
        double alpha;
        double exact;
        std::int64_t dla;
    };
    const Case cases[] = {
        {0.5, 3.0103, 3},
        {0.9, 10.0, 10},
        // The ratio is capped at 0.99: total absorption rates 20 dB, not infinity.
        {1.0, 20.0, 20},
        {1.3, 20.0, 20},
        {0.0, 0.0, 0},
        {-0.1, -0.4139, 0},
    };
    for (const auto& c : cases) {
        const DlaRating rating = dlaRating(uniform(c.alpha), DlaScale::En1793_2012);
        EXPECT_NEAR(rating.exact, c.exact, 1e-4) << c.alpha;
        EXPECT_EQ(rating.dla, c.dla) << c.alpha;
    }
}

// Absorption in one band alone weighs as that band's share of the traffic noise spectrum: the
// 1000 Hz band (−8 dB) carries the most, the 100 Hz band (−20 dB) nearly nothing.
TEST(DlAlpha, BandsWeighByTheTrafficNoiseSpectrum) {
    struct Case {
        std::size_t band;
        double exact;
    };
    for (const Case c : {Case{10, 0.719966}, Case{0, 0.042064}}) {
        PerBand<double> alphaS{};
        alphaS[c.band] = 1.0;
        EXPECT_NEAR(dlaRating(alphaS, DlaScale::En1793_2012).exact, c.exact, 1e-6)
            << nominalFrequencies[c.band];
    }
}

TEST(DlAlpha, CategoryBoundariesOfBothScales) {
    struct Case {
        std::int64_t dla;
        const char* scale2012;
        const char* scale1997;
    };
    const Case cases[] = {{-2, "A1", "A1"}, {0, "A1", "A1"},  {3, "A1", "A1"},  {4, "A2", "A2"},
                          {7, "A2", "A2"},  {8, "A3", "A3"},  {11, "A3", "A3"}, {12, "A4", "A4"},
                          {15, "A4", "A4"}, {16, "A5", "A4"}, {20, "A5", "A4"}};
    for (const auto& c : cases) {
        EXPECT_EQ(dlaCategoryName(dlaCategoryOf(c.dla, DlaScale::En1793_2012)), c.scale2012) << c.dla;
        EXPECT_EQ(dlaCategoryName(dlaCategoryOf(c.dla, DlaScale::En1793_1997)), c.scale1997) << c.dla;
    }
    EXPECT_EQ(dlaRating(uniform(0.99), DlaScale::En1793_2012).category, DlaCategory::A5);
    EXPECT_EQ(dlaRating(uniform(0.99), DlaScale::En1793_1997).category, DlaCategory::A4);
}

} // namespace
} // namespace sonavel::acoustics
