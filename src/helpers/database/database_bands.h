#pragma once

#include "reports/impedanceTubeAbs/measurement.h"
#include "reports/reverbChamberAbs/ReverbResults.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace sonavel {

// The one-third-octave band columns of the result tables, 100 Hz to 5000 Hz, as record fields.
inline constexpr std::array<std::string_view, 18> thirdOctaveFields{
    "f100_t", "f125_t",  "f160_t",  "f200_t",  "f250_t",  "f315_t",  "f400_t",  "f500_t",  "f630_t",
    "f800_t", "f1000_t", "f1250_t", "f1600_t", "f2000_t", "f2500_t", "f3150_t", "f4000_t", "f5000_t"};

// The octave band columns, 125 Hz to 4000 Hz, and the one-third-octave rows that hold their values.
inline constexpr std::array<std::string_view, 6> octaveFields{"f125_o",  "f250_o",  "f500_o",
                                                              "f1000_o", "f2000_o", "f4000_o"};
inline constexpr std::array<std::size_t, 6> octaveRows{1, 4, 7, 10, 13, 16};

// One value per one-third-octave band from 100 Hz to 5000 Hz; nothing for a band without a value.
using ThirdOctaveValues = std::array<std::optional<std::string>, 18>;

// Places an impedance tube sample's absorption texts into the one-third-octave bands: each value
// goes to the nominal band whose centre frequency is nearest to its frequency on a logarithmic
// scale, when it lies within a sixth of an octave of it ("126" goes to 125 Hz). Frequencies whose
// nearest nominal band lies outside 100-5000 Hz (50, 63, 80, 6300 Hz, ...) have no column and are
// left out. Throws StageError naming the sample for a frequency text that is not a positive number,
// a frequency between two bands, two values in one band, or lists of different lengths.
ThirdOctaveValues impedanceBandValues(const measurement& sample);

} // namespace sonavel
