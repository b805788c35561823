/*
 * Turns band indices into exact base-ten mid-band frequencies.
 */
#include "acoustics/frequency_bands.h"

#include <cmath>

namespace sonavel::acoustics {

double exactFrequency(std::size_t band) {
    const double k = static_cast<double>(band) - 10.0;
    // Band 0 gives k = -10 and 100 Hz.
    return 1000.0 * std::pow(10.0, k / 10.0);
}

} // namespace sonavel::acoustics
