#include "acoustics/air_attenuation.h"
#include "acoustics/frequency_bands.h"

#include <cmath>
#include <gtest/gtest.h>

namespace sonavel::acoustics {
namespace {

TEST(FrequencyBands, ExactMidBandFrequenciesOfTheBaseTenSeries) {
    EXPECT_DOUBLE_EQ(exactFrequency(0), 100.0);
    EXPECT_DOUBLE_EQ(exactFrequency(10), 1000.0);
    EXPECT_NEAR(exactFrequency(13), 1995.262, 1e-3);
    EXPECT_NEAR(exactFrequency(17), 5011.872, 1e-3);
    // Each exact frequency lies within 3% of the nominal one that names its band.
    for (std::size_t band = 0; band < bandCount; ++band)
        EXPECT_NEAR(exactFrequency(band) / nominalFrequencies[band], 1.0, 0.03) << nominalFrequencies[band];
}

// ISO 9613-1:1993, Table 1 (at 101.325 kPa). The table gives three significant figures computed at
// the exact mid-band frequencies, so a value is right when it rounds to the printed one: the
// tolerance is half a unit of the last printed digit. At the nominal 2000 Hz the 20 °C/50 % value
// would be 9.89 dB/km, outside it.
TEST(AirAttenuation, PointsOfTheStandardsTable) {
    struct Case {
        double temperature;
        double humidity;
        std::size_t band;
        double dbPerKm;
        double halfUnit;
    };
    const Case cases[] = {
        {20.0, 50.0, 10, 4.66, 0.005},
        {20.0, 50.0, 13, 9.86, 0.005},
        {10.0, 70.0, 10, 3.66, 0.005},
        {0.0, 20.0, 13, 34.6, 0.05},
    };
    for (const auto& c : cases) {
        const Climate climate{c.temperature, c.humidity, referencePressure};
        const double value = airAttenuation(exactFrequency(c.band), climate) * 1000.0;
        EXPECT_NEAR(value, c.dbPerKm, c.halfUnit)
            << c.temperature << " °C, " << c.humidity << " %, " << nominalFrequencies[c.band] << " Hz";
    }
    EXPECT_GT(std::fabs(airAttenuation(2000.0, {20.0, 50.0, referencePressure}) * 1000.0 - 9.86), 0.005);
}

TEST(AirAttenuation, PowerAttenuationIsTheCoefficientInNepersOfPower) {
    const Climate climate{21.5, 55.0, 99.8};
    const double alpha = airAttenuation(4000.0, climate);
    // 10·lg e = 4.3429448 dB per neper of power.
    EXPECT_NEAR(powerAttenuation(4000.0, climate), alpha / 4.342944819032518, 1e-15);
    // Lower pressure, thinner air: the molecular relaxation moves and the attenuation changes.
    EXPECT_NE(alpha, airAttenuation(4000.0, {21.5, 55.0, referencePressure}));
}

} // namespace
} // namespace sonavel::acoustics
