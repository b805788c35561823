/*
 * Evaluates the ISO 354 reverberation room formulas: the speed of sound from the temperature, and
 * Sabine absorption areas from the volume, the reverberation times and the air attenuation.
 */
#include "acoustics/reverberation_room.h"

namespace sonavel::acoustics {
namespace {

// ISO 354:2003, 8.1.2.
constexpr double sabineFactor = 55.3;
constexpr double speedAtZeroCelsius = 331.0;
constexpr double speedPerDegree = 0.6;
constexpr double airAbsorptionFactor = 4.0;

} // namespace

double speedOfSound(double temperature) {
    return speedAtZeroCelsius + speedPerDegree * temperature;
}

double sampleAbsorptionAreaEstimate(double volume, double speedOfSound, double sampleTime, double emptyTime) {
    // With V = 200, c = 343, T₂ = 2 and T₁ = 5: 55.3·200/343 ≈ 32.24, times 0.3 gives ≈ 9.67 m².
    return ((sabineFactor * volume) / speedOfSound) * (1 / sampleTime - 1 / emptyTime);
}

double roomAbsorptionArea(double volume, double reverbTime, double speedOfSound, double powerAttenuation) {
    return sabineFactor * volume / (speedOfSound * reverbTime) -
           airAbsorptionFactor * volume * powerAttenuation;
}

} // namespace sonavel::acoustics
