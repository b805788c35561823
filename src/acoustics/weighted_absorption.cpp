#include "acoustics/weighted_absorption.h"

#include <algorithm>

namespace sonavel::acoustics {
namespace {

// ISO 11654:1997, 4.2: the reference curve at 250, 500, 1000, 2000 and 4000 Hz, in hundredths,
// its shift step and the largest allowed sum of unfavourable deviations.
constexpr std::array<std::int64_t, ratedOctaveCount> referenceCurve{80, 100, 100, 100, 90};
// αw is the shifted curve's value at 500 Hz.
constexpr std::size_t ratedAt500Hz = 1;
constexpr std::int64_t shiftStep = 5;
constexpr std::int64_t allowedDeviation = 10;
constexpr std::int64_t largestPractical = 100;

// ISO 11654:1997, 4.3: a shape indicator marks an octave whose α_p exceeds the shifted curve "by 0.25
// or more". Some summaries of the standard say "more than 0.25"; the standard's wording holds here,
// and this switch is the one place that decides it.
constexpr std::int64_t indicatorMargin = 25;
constexpr bool indicatorAtExactMargin = true;

// ISO 11654:1997, Annex B: the lowest αw of each class.
struct ClassBound {
    std::int64_t lowest;
    AbsorptionClass absorptionClass;
};
constexpr std::array<ClassBound, 5> classBounds{{{90, AbsorptionClass::A},
                                                 {80, AbsorptionClass::B},
                                                 {60, AbsorptionClass::C},
                                                 {30, AbsorptionClass::D},
                                                 {15, AbsorptionClass::E}}};

// Floor division, for steps of negative values.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

std::int64_t unfavourableSum(const RatedOctaves& practical, std::int64_t shift) {
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < ratedOctaveCount; ++i)
        sum += std::max<std::int64_t>(0, referenceCurve[i] - shift - practical[i].count);
    return sum;
}

bool exceedsCurve(Hundredths practical, std::int64_t curve) {
    const std::int64_t excess = practical.count - curve;
    return indicatorAtExactMargin ? excess >= indicatorMargin : excess > indicatorMargin;
}

} // namespace

Hundredths practicalAbsorption(double first, double second, double third) {
    const std::int64_t mean = roundToUnits((first + second + third) / 3.0, 2);
    // The nearest multiple of 5; an integer count of hundredths is never halfway between two.
    const std::int64_t stepped = shiftStep * floorDiv(mean + shiftStep / 2, shiftStep);
    return {std::min(stepped, largestPractical)};
}

PerOctave<Hundredths> practicalAbsorption(const PerBand<double>& alphaS) {
    PerOctave<Hundredths> practical;
    for (std::size_t octave = 0; octave < octaveCount; ++octave) {
        const std::size_t band = firstBandOfOctave(octave);
        practical[octave] = practicalAbsorption(alphaS[band], alphaS[band + 1], alphaS[band + 2]);
    }
    return practical;
}

std::string absorptionClassName(AbsorptionClass absorptionClass) {
    switch (absorptionClass) {
    case AbsorptionClass::A:
        return "A";
    case AbsorptionClass::B:
        return "B";
    case AbsorptionClass::C:
        return "C";
    case AbsorptionClass::D:
        return "D";
    case AbsorptionClass::E:
        return "E";
    case AbsorptionClass::NotClassified:
        break;
    }
    return "niesklasyfikowany";
}

AbsorptionClass absorptionClassOf(Hundredths alphaW) {
    for (const auto& bound : classBounds)
        if (alphaW.count >= bound.lowest)
            return bound.absorptionClass;
    return AbsorptionClass::NotClassified;
}

std::string ShapeIndicators::letters() const {
    std::string text;
    if (low)
        text += 'L';
    if (mid)
        text += 'M';
    if (high)
        text += 'H';
    return text;
}

RatedOctaves shiftedReferenceCurve(Hundredths alphaW) {
    const std::int64_t shift = referenceCurve[ratedAt500Hz] - alphaW.count;
    RatedOctaves curve;
    for (std::size_t i = 0; i < ratedOctaveCount; ++i)
        curve[i] = {referenceCurve[i] - shift};
    return curve;
}

WeightedAbsorption weightedAbsorption(const RatedOctaves& practical) {
    // The sum of unfavourable deviations falls as the curve moves down; the smallest shift that
    // meets the limit lies between 0 and the shift that puts the whole curve under the values.
    std::int64_t highest = 0;
    for (std::size_t i = 0; i < ratedOctaveCount; ++i)
        highest = std::max(highest, referenceCurve[i] - practical[i].count);
    std::int64_t low = 0;
    std::int64_t high = floorDiv(highest + shiftStep - 1, shiftStep);
    while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        if (unfavourableSum(practical, middle * shiftStep) <= allowedDeviation)
            high = middle;
        else
            low = middle + 1;
    }
    const std::int64_t shift = low * shiftStep;

    WeightedAbsorption result;
    result.alphaW = {referenceCurve[ratedAt500Hz] - shift};
    result.shiftedCurve = shiftedReferenceCurve(result.alphaW);
    result.indicators.low = exceedsCurve(practical[0], result.shiftedCurve[0].count);
    result.indicators.mid = exceedsCurve(practical[1], result.shiftedCurve[1].count) ||
                            exceedsCurve(practical[2], result.shiftedCurve[2].count);
    result.indicators.high = exceedsCurve(practical[3], result.shiftedCurve[3].count) ||
                             exceedsCurve(practical[4], result.shiftedCurve[4].count);
    result.absorptionClass = absorptionClassOf(result.alphaW);
    return result;
}

WeightedAbsorption weightedAbsorption(const PerOctave<Hundredths>& practical) {
    RatedOctaves rated;
    std::copy(practical.begin() + 1, practical.end(), rated.begin());
    return weightedAbsorption(rated);
}

} // namespace sonavel::acoustics
