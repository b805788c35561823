// The impedance tube kind's upload against the test server: one measurement, and per sample a new
// material and a result row whose band columns hold the sample's values by band placement.
#include "db/connector.h"
#include "db_test_support.h"
#include "platform/stage_end.h"
#include "tube/mapping_tables.h"
#include "tube/upload.h"

#include <cmath>
#include <gmock/gmock.h>

namespace sonavel {
namespace {

using namespace sonavel::testing;
using ::testing::HasSubstr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// The 18 third-octave band columns of wyniki_impedancyjna_alpha, 100 Hz to 5000 Hz; a position in
// this array is the band index that bands() fills.
const char* const thirdColumns[] = {"100_t",  "125_t",  "160_t",  "200_t",  "250_t",  "315_t",
                                    "400_t",  "500_t",  "630_t",  "800_t",  "1000_t", "1250_t",
                                    "1600_t", "2000_t", "2500_t", "3150_t", "4000_t", "5000_t"};

// lround keeps binary error from truncating: 0.05 + 0.01·2 times 100 is just under 7, rounds to 7,
// and with whole part 0 gives "0.07".
std::string twoDecimals(double value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%02d", static_cast<int>(value),
                  static_cast<int>(std::lround(value * 100)) % 100);
    return text;
}

// A sample as the loader reads it: frequencies "%.0f" and absorption texts with two decimals.
measurement tubeSample(const std::string& name, const std::string& thickness,
                       std::vector<std::string> frequencies, double first) {
    measurement m;
    // basename is name and thickness, the text an error quotes, as in "Pianka 25".
    m.basename = name + " " + thickness;
    m.name = name;
    m.name_en = name + " EN";
    m.thickness = thickness;
    m.frequency = std::move(frequencies);
    // The values rise by 0.01 per frequency, so each band holds a distinct value and a value in
    // the wrong column shows.
    for (std::size_t i = 0; i < m.frequency.size(); ++i)
        m.absorption.push_back(twoDecimals(first + 0.01 * static_cast<double>(i)));
    return m;
}

std::vector<std::string> largeTube() {
    return {"50",  "63",  "80",  "100", "125", "160",  "200",  "250",
            "315", "400", "500", "630", "800", "1000", "1250", "1600"};
}
// Centres off the nominal bands: 1008 Hz must land in the 1000 Hz band.
std::vector<std::string> smallTube() {
    return {"1008", "1270", "1600", "2016", "2540", "3175", "4000", "5040", "6350", "8000", "10079", "12699"};
}
// 3 low values, the large tube's 13 from 100 Hz to 1600 Hz, then 6 from 2000 Hz to 6300 Hz: 22
// values, of which the 18 from 100 Hz to 5000 Hz fill every band.
std::vector<std::string> combinedTubes() {
    std::vector<std::string> frequencies{"50", "63", "80"};
    for (const auto& f : largeTube())
        if (f != "50" && f != "63" && f != "80")
            frequencies.push_back(f);
    for (const char* f : {"2000", "2500", "3150", "4000", "5000", "6300"})
        frequencies.push_back(f);
    return frequencies;
}

class TubeUploadTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        run(*helper,
            "INSERT INTO zleceniodawcy (nazwa, adres) VALUES ('Izolbud', 'Kraków'), ('Producent', 'Łódź')");
        // The lower id is the ordering client and the higher one the producer.
        client = *scalar(*helper, "SELECT MIN(id) FROM zleceniodawcy");
        producer = *scalar(*helper, "SELECT MAX(id) FROM zleceniodawcy");
        tables = defaultImpedanceTubeMappings();
        tables.definitionsConfig.at("dataPomiaru").value = "20.11.26";
        // The %, & and line feed must reach the database unchanged.
        tables.definitionsConfig.at("opisUstroju").value = "Próbki 50% & więcej\nz arkuszy";
        // Ids in spreadsheet float form ("3.0", client plus ".0") must be stored as whole numbers
        // 3 and 1 and the client's id; the empty dlugosc must be stored as NULL.
        tables.dbConfig.at("typ_materialu_id").value = "3.0";
        tables.dbConfig.at("zleceniodawca_id").value = client + ".0";
        tables.dbConfig.at("producent_id").value = producer;
        tables.dbConfig.at("typ_raportu_id").value = "1.0";
        tables.dbConfig.at("dlugosc").value = "";
        tables.dbConfig.at("szerokosc").value = "100.0";
        tables.reportCardConfig.at("temperatura").value = "22";
        tables.reportCardConfig.at("wilgotnosc").value = "45";
    }

    // On an exception the capture is ended before rethrowing, so the next call, as in the loop of
    // failing cases, can start a new one.
    std::string upload(const std::vector<measurement>& samples) {
        CaptureStdout();
        try {
            upload_impedance_tube_results(dbConnector::instance().session(), tables.definitionsConfig,
                                          tables.dbConfig, tables.reportCardConfig, samples);
        } catch (...) {
            GetCapturedStdout();
            throw;
        }
        return GetCapturedStdout();
    }

    std::string client;
    std::string producer;
    ImpedanceTubeMappings tables;
};

TEST_F(TubeUploadTest, EverySampleGetsAMaterialAndAResultRowColumnByColumn) {
    const std::vector<measurement> samples{
        tubeSample("Wełna mineralna", "50", largeTube(), 0.05),
        tubeSample("Pianka PU", "25", smallTube(), 0.50),
        tubeSample("Filc", "-", combinedTubes(), 0.20),
    };
    EXPECT_THAT(upload(samples), HasSubstr(": Wyniki dodano do bazy danych\n"));

    const auto measurements = helper->select(
        "SELECT id, zleceniodawca_id, typ_raportu_id, temperatura_z_probka, temperatura_bez_probki, "
        "wilgotnosc_z_probka, wilgotnosc_bez_probki, data_pomiaru, typ_montazu, opis_montazu, "
        "liczba_elementow, "
        "pole_powierzchni_probki FROM pomiary");
    ASSERT_EQ(measurements.size(), 1u);
    // The id is taken from the row itself because the server assigns it; the without-sample
    // readings and the mounting fields stay NULL.
    EXPECT_EQ(measurements[0],
              (TextRow{measurements[0][0], client, "1", "22", std::nullopt, "45", std::nullopt,
                       "2026-11-20 00:00:00", std::nullopt, std::nullopt, std::nullopt, std::nullopt}));

    const auto materials = helper->select("SELECT id, nazwa, typ_materialu_id, producent_id, opis_materialu, "
                                          "dlugosc, szerokosc, wysokosc FROM materialy ORDER BY id");
    ASSERT_EQ(materials.size(), 3u);
    // Name and height come from each sample, so Filc's "-" is stored as given.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(materials[i],
                  (TextRow{materials[i][0], samples[i].name, "3", producer, "Próbki 50% & więcej\nz arkuszy",
                           std::nullopt, "100.0", samples[i].thickness}))
            << i;

    // Band column names begin with digits, so each is backquoted.
    std::string columns = "pomiar_id, material_id";
    for (const char* column : thirdColumns)
        columns += std::string(", `") + column + "`";
    const auto rows = helper->select("SELECT " + columns + " FROM wyniki_impedancyjna_alpha ORDER BY id");
    ASSERT_EQ(rows.size(), 3u);
    // Eighteen NULL slots, then count consecutive bands from firstBand take the sample's values
    // from firstValue on; for the large tube, bands 0 to 12 get values 3 to 15.
    const auto bands = [](std::size_t firstBand, const measurement& sample, std::size_t firstValue,
                          std::size_t count) {
        std::vector<std::optional<std::string>> values(18);
        for (std::size_t i = 0; i < count; ++i)
            values[firstBand + i] = sample.absorption[firstValue + i];
        return values;
    };
    // Large: 100 Hz to 1600 Hz, the first three values (50, 63, 80 Hz) left out.
    // Small: 1008 Hz is the 1000 Hz band up to 5040 Hz in 5000 Hz, 6350 Hz and above left out.
    // Combined: 100 Hz to 5000 Hz, 6300 Hz left out.
    const std::vector<std::vector<std::optional<std::string>>> expected{
        bands(0, samples[0], 3, 13), bands(10, samples[1], 0, 8), bands(0, samples[2], 3, 18)};
    // Every result row points at the one measurement and at the material stored in the same
    // position.
    for (std::size_t i = 0; i < 3; ++i) {
        TextRow row{measurements[0][0], materials[i][0]};
        row.insert(row.end(), expected[i].begin(), expected[i].end());
        EXPECT_EQ(rows[i], row) << samples[i].name;
    }
}

TEST_F(TubeUploadTest, AnEmptySampleListStoresTheMeasurementOnly) {
    EXPECT_THAT(upload({}), HasSubstr(": Wyniki dodano do bazy danych\n"));
    // With no samples only the pomiary row is written, and the success message still appears.
    EXPECT_EQ(rowCount(*helper, "pomiary"), 1u);
    EXPECT_EQ(rowCount(*helper, "materialy"), 0u);
    EXPECT_EQ(rowCount(*helper, "wyniki_impedancyjna_alpha"), 0u);
}

// Each case must throw a StageError naming its cause and leave all three tables and the pending
// set empty, including a first sample that alone would have stored fine.
TEST_F(TubeUploadTest, ASampleThatCannotBePlacedOrABadDateStoresNothing) {
    struct Case {
        const char* what;
        std::vector<measurement> samples;
        const char* date;
        const char* mentioned;
    };
    // 1260 Hz and 1250 Hz share one band, the clash the first case expects.
    auto doubled = smallTube();
    doubled[1] = "1260";
    doubled[2] = "1250";
    auto unreadable = largeTube();
    // "1,6 kHz" replaces the 160 Hz entry and cannot be read as a number.
    unreadable[5] = "1,6 kHz";
    const Case cases[] = {
        {"two values in one band",
         {tubeSample("Wełna", "50", largeTube(), 0.05), tubeSample("Pianka", "25", doubled, 0.5)},
         "20.11.26",
         "próbka \"Pianka 25\""},
        {"a frequency that is no number",
         {tubeSample("Wełna", "50", unreadable, 0.05)},
         "20.11.26",
         "\"1,6 kHz\""},
        {"a date with a four-digit year",
         {tubeSample("Wełna", "50", largeTube(), 0.05)},
         "20.11.2026",
         "20.11.2026"},
    };
    for (const Case& c : cases) {
        // The date is set per case; the third case fails only on its four-digit year.
        tables.definitionsConfig.at("dataPomiaru").value = c.date;
        try {
            upload(c.samples);
            ADD_FAILURE() << c.what << ": stored";
        } catch (const StageError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.mentioned)) << c.what;
        }
        for (const char* table : {"pomiary", "materialy", "wyniki_impedancyjna_alpha"})
            EXPECT_EQ(rowCount(*helper, table), 0u) << c.what << ": " << table;
        // The pending set is emptied after a failure, so the shared session starts the next case
        // clean.
        EXPECT_EQ(dbConnector::instance().session().pendingCount(), 0u) << c.what;
    }
}

} // namespace
} // namespace sonavel
