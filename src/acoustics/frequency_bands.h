#pragma once

#include <array>
#include <cstddef>

namespace sonavel::acoustics {

// The 18 one-third-octave bands of a chamber measurement, 100 Hz to 5000 Hz, and the 6 octaves
// 125 Hz to 4000 Hz that they make up three by three.
inline constexpr std::size_t bandCount = 18;
inline constexpr std::size_t octaveCount = 6;

template <typename T> using PerBand = std::array<T, bandCount>;
template <typename T> using PerOctave = std::array<T, octaveCount>;

// Nominal mid-band frequencies (IEC 61260), the names of the bands.
inline constexpr PerBand<int> nominalFrequencies{100, 125,  160,  200,  250,  315,  400,  500,  630,
                                                 800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000};
inline constexpr PerOctave<int> octaveFrequencies{125, 250, 500, 1000, 2000, 4000};

// The exact mid-band frequency of the base-ten series, 1000·10^(k/10) Hz with k = -10 for 100 Hz:
// the nominal 2000 Hz band is centred on 1995.26 Hz. Physical formulas take this one.
double exactFrequency(std::size_t band);

// The first of the three bands of an octave; its centre band is the next one.
constexpr std::size_t firstBandOfOctave(std::size_t octave) {
    return 3 * octave;
}

} // namespace sonavel::acoustics
