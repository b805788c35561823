#include "acoustics/dl_alpha.h"

#include "acoustics/decimal_rounding.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sonavel::acoustics {
namespace {

// EN 1793-3:1997, Table 1: the normalised A-weighted traffic noise spectrum, dB, 100 Hz to 5000 Hz.
constexpr PerBand<double> trafficNoiseSpectrum{-20, -20, -18, -16, -15, -14, -13, -12, -11,
                                               -9,  -8,  -9,  -10, -11, -13, -15, -16, -18};
// EN 1793-1: the weighted ratio is capped, so that a sample absorbing everything gives 20 dB.
constexpr double largestRatio = 0.99;

// The lowest DLα of each category above A1, in dB: EN 1793-1:2012 Annex A and EN 1793-1:1997
// Annex A.
struct CategoryBound {
    std::int64_t lowest;
    DlaCategory category;
};
constexpr std::array<CategoryBound, 4> bounds2012{
    {{16, DlaCategory::A5}, {12, DlaCategory::A4}, {8, DlaCategory::A3}, {4, DlaCategory::A2}}};
constexpr std::array<CategoryBound, 3> bounds1997{
    {{12, DlaCategory::A4}, {8, DlaCategory::A3}, {4, DlaCategory::A2}}};

template <std::size_t N>
DlaCategory categoryIn(const std::array<CategoryBound, N>& bounds, std::int64_t dla) {
    for (const auto& bound : bounds)
        if (dla >= bound.lowest)
            return bound.category;
    return DlaCategory::A1;
}

} // namespace

std::string dlaCategoryName(DlaCategory category) {
    switch (category) {
    case DlaCategory::A1:
        return "A1";
    case DlaCategory::A2:
        return "A2";
    case DlaCategory::A3:
        return "A3";
    case DlaCategory::A4:
        return "A4";
    case DlaCategory::A5:
        return "A5";
    }
    return "A1";
}

DlaCategory dlaCategoryOf(std::int64_t dla, DlaScale scale) {
    return scale == DlaScale::En1793_2012 ? categoryIn(bounds2012, dla) : categoryIn(bounds1997, dla);
}

DlaRating dlaRating(const PerBand<double>& alphaS, DlaScale scale) {
    double weighted = 0.0;
    double total = 0.0;
    for (std::size_t band = 0; band < bandCount; ++band) {
        const double weight = std::pow(10.0, 0.1 * trafficNoiseSpectrum[band]);
        weighted += alphaS[band] * weight;
        total += weight;
    }
    const double ratio = std::min(weighted / total, largestRatio);
    DlaRating rating;
    rating.exact = -10.0 * std::log10(std::fabs(1.0 - ratio));
    rating.dla = roundToUnits(rating.exact, 0);
    rating.category = dlaCategoryOf(rating.dla, scale);
    return rating;
}

} // namespace sonavel::acoustics
