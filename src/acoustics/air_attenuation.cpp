/*
 * Computes the ISO 9613-1 pure-tone attenuation coefficient from a frequency and a Climate in dB
 * per metre, and converts it into the power attenuation coefficient m that the reverberation
 * formulas take. The climate's Celsius temperature and kPa pressure are turned into ratios against
 * the reference conditions first. The humidity then yields the relaxation frequencies of oxygen
 * and nitrogen, which weight the two molecular terms next to the classical term.
 */
#include "acoustics/air_attenuation.h"

#include <cmath>
#include <numbers>

namespace sonavel::acoustics {
namespace {

// ISO 9613-1:1993, equations (3) to (5) and Annex B.
constexpr double referenceTemperature = 293.15;   // T0, K
constexpr double triplePointTemperature = 273.16; // T01, K
constexpr double celsiusToKelvin = 273.15;

} // namespace

double airAttenuation(double frequency, const Climate& climate) {
    const double temperature = climate.temperature + celsiusToKelvin;
    const double pressureRatio = climate.pressure / referencePressure;
    const double temperatureRatio = temperature / referenceTemperature;

    const double saturationRatio =
        std::pow(10.0, -6.8346 * std::pow(triplePointTemperature / temperature, 1.261) + 4.6151);
    // h is the molar concentration of water vapour in percent, built from the relative humidity,
    // the saturation ratio and the pressure ratio.
    const double h = climate.relativeHumidity * saturationRatio / pressureRatio;

    const double oxygenRelaxation = pressureRatio * (24.0 + 4.04e4 * h * (0.02 + h) / (0.391 + h));
    const double nitrogenRelaxation =
        pressureRatio * std::pow(temperatureRatio, -0.5) *
        (9.0 + 280.0 * h * std::exp(-4.170 * (std::pow(temperatureRatio, -1.0 / 3.0) - 1.0)));

    const double f2 = frequency * frequency;
    const double classical = 1.84e-11 / pressureRatio * std::sqrt(temperatureRatio);
    const double oxygen =
        0.01275 * std::exp(-2239.1 / temperature) / (oxygenRelaxation + f2 / oxygenRelaxation);
    const double nitrogen =
        0.1068 * std::exp(-3352.0 / temperature) / (nitrogenRelaxation + f2 / nitrogenRelaxation);
    // 8.686 turns the bracketed sum into dB per metre.
    return 8.686 * f2 * (classical + std::pow(temperatureRatio, -2.5) * (oxygen + nitrogen));
}

double powerAttenuation(double frequency, const Climate& climate) {
    // Dividing by 10·lg e (about 4.343) turns dB/m into 1/m: 0.01 dB/m becomes about 0.0023 m⁻¹.
    return airAttenuation(frequency, climate) / (10.0 * std::numbers::log10e);
}

} // namespace sonavel::acoustics
