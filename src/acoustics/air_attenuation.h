#pragma once

namespace sonavel::acoustics {

// Reference atmospheric pressure of ISO 9613-1, kPa; also the static pressure assumed in the
// chamber when none was measured.
inline constexpr double referencePressure = 101.325;

struct Climate {
    double temperature = 20.0;           // air temperature, °C
    double relativeHumidity = 50.0;      // %
    double pressure = referencePressure; // static pressure, kPa
};

// Attenuation coefficient of pure-tone sound by atmospheric absorption, ISO 9613-1:1993, in dB per
// metre, at frequency `frequency` in Hz (take the exact mid-band frequency of a band).
double airAttenuation(double frequency, const Climate& climate);

// The power attenuation coefficient m of ISO 354, in reciprocal metres: α / (10·lg e).
double powerAttenuation(double frequency, const Climate& climate);

} // namespace sonavel::acoustics
