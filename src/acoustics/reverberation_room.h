#pragma once

namespace sonavel::acoustics {

// The reverberation room method of ISO 354:2003.

// Speed of sound in air, m/s, at temperature `temperature` in °C: c = 331 + 0.6·t (valid from
// 15 °C to 30 °C).
double speedOfSound(double temperature);

// The sample's equivalent sound absorption area from one pair without the air attenuation term and
// with one speed of sound c for both states, m²: A = ((55.3·V)/c)·(1/T₂ − 1/T₁), in this order of
// operations, with the reverberation time T₂ with the sample and T₁ of the empty room. A quick
// estimate for comparing pairs; the results come from roomAbsorptionArea per state.
double sampleAbsorptionAreaEstimate(double volume, double speedOfSound, double sampleTime, double emptyTime);

// Equivalent sound absorption area of the room, m²: A = 55.3·V/(c·T) − 4·V·m, with the volume V
// in m³, the reverberation time T in s, the speed of sound c in m/s and the power attenuation
// coefficient m in 1/m.
double roomAbsorptionArea(double volume, double reverbTime, double speedOfSound, double powerAttenuation);

} // namespace sonavel::acoustics
