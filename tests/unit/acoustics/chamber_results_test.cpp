#include "acoustics/acoustics_error.h"
#include "acoustics/chamber_results.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sonavel::acoustics {
namespace {

using ::testing::HasSubstr;

RoomMeasurement measurement(double reverbTime, double temperature, double humidity) {
    RoomMeasurement result;
    result.reverbTimes.fill(reverbTime);
    result.climate = {temperature, humidity, referencePressure};
    return result;
}

// Values computed by hand from the formulas of ISO 354 and ISO 9613-1 for a pair measured in
// different climates: each state takes its own speed of sound and air attenuation.
TEST(ChamberResults, EachStateWithItsOwnClimate) {
    RoomMeasurement empty = measurement(5.0, 19.0, 45.0);
    RoomMeasurement withSample = measurement(3.0, 21.5, 55.0);
    empty.reverbTimes[16] = 4.2;
    withSample.reverbTimes[16] = 2.9;
    const ChamberResults results = computeChamberResults(empty, withSample, {chamberVolume, 10.8});

    EXPECT_DOUBLE_EQ(results.empty.speedOfSound, 342.4);
    EXPECT_DOUBLE_EQ(results.withSample.speedOfSound, 343.9);
    struct Case {
        std::size_t band;
        double a1, a2, aT;
    };
    for (const Case c : {Case{10, 5.076351727211842, 8.83678719072625, 3.7604354635144084},
                         Case{16, 1.3488630060880942, 5.676268080469818, 4.327405074381724}}) {
        EXPECT_NEAR(results.empty.absorptionArea[c.band], c.a1, 1e-9) << nominalFrequencies[c.band];
        EXPECT_NEAR(results.withSample.absorptionArea[c.band], c.a2, 1e-9) << nominalFrequencies[c.band];
        EXPECT_NEAR(results.sampleAbsorption[c.band], c.aT, 1e-9) << nominalFrequencies[c.band];
        EXPECT_NEAR(results.alphaS[c.band], c.aT / 10.8, 1e-10) << nominalFrequencies[c.band];
    }
    EXPECT_NEAR(results.empty.powerAttenuation[10], 0.0010404949694906033, 1e-15);
    EXPECT_NEAR(results.withSample.powerAttenuation[16], 0.005996064391965279, 1e-15);
}

// In one climate the air terms cancel, leaving the preview's absorption area of the sample:
// 20 °C, 2.0 s empty and 1.0 s with the sample give 14.542448979591835 m² in every band.
TEST(ChamberResults, OneClimateLeavesTheSabineDifference) {
    const ChamberResults results = computeChamberResults(measurement(2.0, 20.0, 50.0),
                                                         measurement(1.0, 20.0, 50.0), {chamberVolume, 2.0});
    for (std::size_t band = 0; band < bandCount; ++band)
        EXPECT_NEAR(results.sampleAbsorption[band], 14.542448979591835, 1e-9) << nominalFrequencies[band];
}

// A sample whose one-third-octave coefficients are set band by band (the reverberation times are
// solved for them) runs through every rating: octaves, αw, indicators, class, DLα and category.
TEST(ChamberResults, RatingsFollowFromTheCoefficients) {
    const PerBand<double> target{0.18, 0.20, 0.22, 0.33, 0.35, 0.37, 0.98, 1.05, 1.02,
                                 0.63, 0.65, 0.67, 0.58, 0.60, 0.62, 0.53, 0.55, 0.57};
    const double emptyTime = 2.0;
    // 55.3·V/c at 20 °C; with the area a tenth of it, α_s = 10·(1/T₂ − 1/T₁).
    const double sabine = 55.3 * chamberVolume / 343.0;
    RoomMeasurement withSample = measurement(0.0, 20.0, 50.0);
    for (std::size_t band = 0; band < bandCount; ++band)
        withSample.reverbTimes[band] = 1.0 / (target[band] / 10.0 + 1.0 / emptyTime);

    for (const DlaScale scale : {DlaScale::En1793_2012, DlaScale::En1793_1997}) {
        const ChamberResults results = computeChamberResults(measurement(emptyTime, 20.0, 50.0), withSample,
                                                             {chamberVolume, sabine / 10.0, scale});
        for (std::size_t band = 0; band < bandCount; ++band)
            EXPECT_NEAR(results.alphaS[band], target[band], 1e-12) << nominalFrequencies[band];
        const std::int64_t alphaP[] = {20, 35, 100, 65, 60, 55};
        const double meanAlpha[] = {0.20, 0.35, 3.05 / 3.0, 0.65, 0.60, 0.55};
        for (std::size_t octave = 0; octave < octaveCount; ++octave) {
            EXPECT_EQ(results.alphaP[octave].count, alphaP[octave]) << octaveFrequencies[octave];
            EXPECT_NEAR(results.octaveAbsorption[octave], meanAlpha[octave] * sabine / 10.0, 1e-9)
                << octaveFrequencies[octave];
        }
        EXPECT_EQ(results.weighted.alphaW.count, 60);
        EXPECT_EQ(results.weighted.indicators.letters(), "M");
        EXPECT_EQ(results.weighted.absorptionClass, AbsorptionClass::C);
        EXPECT_NEAR(results.dla.exact, 4.636925, 1e-6);
        EXPECT_EQ(results.dla.dla, 5);
        EXPECT_EQ(results.dla.category, DlaCategory::A2);
    }
}

TEST(ChamberResults, QuantitiesTheFormulasCannotTakeAreNamed) {
    const RoomMeasurement good = measurement(2.0, 20.0, 50.0);
    RoomMeasurement zeroTime = good;
    zeroTime.reverbTimes[1] = 0.0;
    RoomMeasurement wet = good;
    wet.climate.relativeHumidity = 120.0;
    struct Case {
        RoomMeasurement empty;
        RoomMeasurement withSample;
        double area;
        const char* message;
    };
    const Case cases[] = {
        {good, zeroTime, 10.0, "czas pogłosu (komora z próbką, pasmo 125 Hz)"},
        {zeroTime, good, 10.0, "czas pogłosu (pusta komora, pasmo 125 Hz)"},
        {wet, good, 10.0, "wilgotność względna (pusta komora)"},
        {good, good, 0.0, "pole powierzchni próbki"},
    };
    for (const auto& c : cases) {
        try {
            computeChamberResults(c.empty, c.withSample, {chamberVolume, c.area});
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const AcousticsError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message));
        }
    }
}

} // namespace
} // namespace sonavel::acoustics
