#pragma once

#include "acoustics/frequency_bands.h"

#include <cstdint>
#include <string>

namespace sonavel::acoustics {

// Single-number rating of sound absorption of road traffic noise reducing devices, EN 1793-1.

// The category scale a laboratory reports in: EN 1793-1:2012 (A1 to A5) or the older
// EN 1793-1:1997 (A1 to A4, where A4 is 12 dB and more).
enum class DlaScale { En1793_2012, En1793_1997 };

// A0 ("not determined") is declared, never computed, so it has no place here.
enum class DlaCategory { A1, A2, A3, A4, A5 };

std::string dlaCategoryName(DlaCategory category);
DlaCategory dlaCategoryOf(std::int64_t dla, DlaScale scale);

struct DlaRating {
    double exact = 0.0;   // dB, before rounding
    std::int64_t dla = 0; // dB, rounded to a whole decibel
    DlaCategory category = DlaCategory::A1;
};

// DLα = −10·lg|1 − Σ α_i·10^(0.1·L_i) / Σ 10^(0.1·L_i)| over the 18 bands, with the normalised
// traffic noise spectrum L_i of EN 1793-3 and the weighted ratio capped at 0.99.
DlaRating dlaRating(const PerBand<double>& alphaS, DlaScale scale);

} // namespace sonavel::acoustics
