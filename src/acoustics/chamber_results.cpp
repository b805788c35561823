/*
 * Turns one pair of reverberation-chamber measurements into every absorption result of the pair.
 * All inputs are validated first, so the call either throws AcousticsError before any formula runs
 * or goes on to compute everything. Each state then gets its own speed of sound, air attenuation
 * and absorption area, and their band-by-band difference divided by the sample area gives α_s.
 * Octave means, α_p, the weighted rating and the DLα rating are derived from those band values.
 */
#include "acoustics/chamber_results.h"

#include "acoustics/acoustics_error.h"
#include "acoustics/decimal_rounding.h"
#include "acoustics/reverberation_room.h"

#include <cmath>
#include <string>

namespace sonavel::acoustics {
namespace {

// NaN, infinities, zero and negatives are all refused, and the message shows the offending value.
void requirePositive(double value, const std::string& what) {
    if (!std::isfinite(value) || value <= 0.0)
        throw AcousticsError(what + " musi być liczbą dodatnią (jest " + numberText(value) + ")");
}

// The state text names which measurement failed in every message. A temperature must also give a
// positive speed of sound, and the humidity bounds 0 and 100 are both accepted.
void check(const RoomMeasurement& measurement, const std::string& state) {
    for (std::size_t band = 0; band < bandCount; ++band)
        requirePositive(measurement.reverbTimes[band], "czas pogłosu (" + state + ", pasmo " +
                                                           std::to_string(nominalFrequencies[band]) + " Hz)");
    const Climate& climate = measurement.climate;
    if (!std::isfinite(climate.temperature) || speedOfSound(climate.temperature) <= 0.0)
        throw AcousticsError("temperatura (" + state +
                             ") jest niemożliwa: " + numberText(climate.temperature) + " °C");
    if (!std::isfinite(climate.relativeHumidity) || climate.relativeHumidity < 0.0 ||
        climate.relativeHumidity > 100.0)
        throw AcousticsError("wilgotność względna (" + state + ") musi leżeć między 0 a 100% (jest " +
                             numberText(climate.relativeHumidity) + ")");
    requirePositive(climate.pressure, "ciśnienie statyczne (" + state + ")");
}

RoomState roomState(const RoomMeasurement& measurement, double volume) {
    RoomState state;
    state.speedOfSound = speedOfSound(measurement.climate.temperature);
    for (std::size_t band = 0; band < bandCount; ++band) {
        // Air attenuation takes the band's exact frequency, while the messages above show the
        // nominal one.
        state.powerAttenuation[band] = powerAttenuation(exactFrequency(band), measurement.climate);
        state.absorptionArea[band] = roomAbsorptionArea(volume, measurement.reverbTimes[band],
                                                        state.speedOfSound, state.powerAttenuation[band]);
    }
    return state;
}

} // namespace

ChamberResults computeChamberResults(const RoomMeasurement& empty, const RoomMeasurement& withSample,
                                     const ChamberSetup& setup) {
    check(empty, "pusta komora");
    check(withSample, "komora z próbką");
    requirePositive(setup.volume, "objętość komory");
    requirePositive(setup.sampleArea, "pole powierzchni próbki");

    ChamberResults results;
    results.empty = roomState(empty, setup.volume);
    results.withSample = roomState(withSample, setup.volume);
    for (std::size_t band = 0; band < bandCount; ++band) {
        // No clamping here, so a sample that lowers the reverberation time less than nothing gives
        // a negative A_T and α_s.
        results.sampleAbsorption[band] =
            results.withSample.absorptionArea[band] - results.empty.absorptionArea[band];
        results.alphaS[band] = results.sampleAbsorption[band] / setup.sampleArea;
    }
    for (std::size_t octave = 0; octave < octaveCount; ++octave) {
        // Each octave averages the three consecutive bands that start at firstBandOfOctave.
        const std::size_t band = firstBandOfOctave(octave);
        results.octaveAbsorption[octave] =
            (results.sampleAbsorption[band] + results.sampleAbsorption[band + 1] +
             results.sampleAbsorption[band + 2]) /
            3.0;
    }
    // α_p and DLα both start from the unclamped α_s, and the weighted rating is built from the
    // rounded α_p.
    results.alphaP = practicalAbsorption(results.alphaS);
    results.weighted = weightedAbsorption(results.alphaP);
    results.dla = dlaRating(results.alphaS, setup.dlaScale);
    return results;
}

} // namespace sonavel::acoustics
