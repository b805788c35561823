#pragma once

#include "acoustics/decimal_rounding.h"
#include "acoustics/frequency_bands.h"

#include <array>
#include <string>

namespace sonavel::acoustics {

// Single-number rating of sound absorption, ISO 11654:1997.

// The practical sound absorption coefficient α_p of one octave from its three one-third-octave
// coefficients α_s: their mean to two decimals, then to the nearest step of 0.05, at most 1.00.
// Negative means (a sample that absorbs less than the floor it covers) are kept as they are.
Hundredths practicalAbsorption(double first, double second, double third);
PerOctave<Hundredths> practicalAbsorption(const PerBand<double>& alphaS);

// The weighted rating uses the five octaves from 250 Hz to 4000 Hz.
inline constexpr std::size_t ratedOctaveCount = 5;
using RatedOctaves = std::array<Hundredths, ratedOctaveCount>;

enum class AbsorptionClass { A, B, C, D, E, NotClassified };

// "A" to "E"; "niesklasyfikowany" for a rating below class E.
std::string absorptionClassName(AbsorptionClass absorptionClass);
AbsorptionClass absorptionClassOf(Hundredths alphaW);

struct ShapeIndicators {
    bool low = false;  // L: 250 Hz
    bool mid = false;  // M: 500 Hz or 1000 Hz
    bool high = false; // H: 2000 Hz or 4000 Hz

    // "L", "MH", …; empty without indicators.
    std::string letters() const;
    bool operator==(const ShapeIndicators&) const = default;
};

struct WeightedAbsorption {
    Hundredths alphaW;
    ShapeIndicators indicators;
    AbsorptionClass absorptionClass = AbsorptionClass::NotClassified;
    // The reference curve after its shift, 250 Hz to 4000 Hz.
    RatedOctaves shiftedCurve{};
};

// The reference curve shifted so that it passes through αw at 500 Hz, 250 Hz to 4000 Hz: the curve a
// rating of αw was read from.
RatedOctaves shiftedReferenceCurve(Hundredths alphaW);

// αw from the practical coefficients of 250 Hz to 4000 Hz: the reference curve shifted down in steps
// of 0.05 until the unfavourable deviations (α_p below the curve) add up to 0.10 at most; αw is the
// shifted curve at 500 Hz.
WeightedAbsorption weightedAbsorption(const RatedOctaves& practical);
// The same from the six octaves 125 Hz to 4000 Hz (the 125 Hz octave is not rated).
WeightedAbsorption weightedAbsorption(const PerOctave<Hundredths>& practical);

} // namespace sonavel::acoustics
