#pragma once

#include "acoustics/air_attenuation.h"
#include "acoustics/dl_alpha.h"
#include "acoustics/frequency_bands.h"
#include "acoustics/weighted_absorption.h"

namespace sonavel::acoustics {

// Volume of the laboratory's reverberation chamber, m³.
inline constexpr double chamberVolume = 180.4;

// One state of the chamber: empty, with the sample, or with the sample and people.
struct RoomMeasurement {
    PerBand<double> reverbTimes{}; // s
    Climate climate;               // mean temperature and humidity of the measurement
};

struct ChamberSetup {
    double volume = chamberVolume; // m³
    double sampleArea = 0.0;       // m²
    DlaScale dlaScale = DlaScale::En1793_2012;
};

// What the formulas make of one state, band by band.
struct RoomState {
    double speedOfSound = 0.0;          // c, m/s
    PerBand<double> powerAttenuation{}; // m, 1/m
    PerBand<double> absorptionArea{};   // A₁ or A₂, m²
};

// Every result of a chamber pair, in the units and band order of the results workbook.
struct ChamberResults {
    RoomState empty;                    // A₁
    RoomState withSample;               // A₂
    PerBand<double> sampleAbsorption{}; // A_T = A₂ − A₁, m²
    PerBand<double> alphaS{};           // A_T / S, not clamped
    // The octave value of A_T: the mean of its three bands, as α_p is of α_s (unrounded).
    PerOctave<double> octaveAbsorption{};
    PerOctave<Hundredths> alphaP{}; // 125 Hz to 4000 Hz
    WeightedAbsorption weighted;    // αw, shape indicators, class
    DlaRating dla;
};

// The results of ISO 354:2003 (each state with its own speed of sound and air attenuation), ISO
// 11654:1997 and EN 1793-1 for one pair of measurements. Seating measured with people is a second
// pair (the people measurement taking the place of `withSample`), computed by a second call.
// Throws AcousticsError naming the state and band of a quantity the formulas cannot take.
ChamberResults computeChamberResults(const RoomMeasurement& empty, const RoomMeasurement& withSample,
                                     const ChamberSetup& setup);

} // namespace sonavel::acoustics
