// What exported results look like: CSV with the bands as columns and JSON lines, numbers as stored with a
// decimal point whatever the locale (the tests run under pl_PL), a NULL band as no value, never 0.
#include "results/result_files.h"
#include "support/whole_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace sonavel::results {
namespace {
using test::lines;

// Unwraps storedDecimal's result for literals known to be plain decimals.
StoredDecimal decimal(const char* text) {
    return *storedDecimal(std::string(text));
}

// The material name holds a double quote and a comma, which CSV must quote. The client is NULL,
// the first band is -0.02, band 17 is NULL, and all six octaves are set.
ResultRow chamberRow() {
    ResultRow row;
    row.kind = ResultKind::Chamber;
    row.resultId = 7;
    row.materialId = 12;
    row.material = "Wełna \"Super\", 50 mm";
    row.producer = "ROCKWOOL Polska Sp. z o.o.";
    row.client = std::nullopt;
    row.materialType = "Wełna mineralna";
    row.measurementId = 3;
    row.measured = ColumnDateTime{2025, 3, 12};
    row.seatsOccupied = true;
    row.alphaW = decimal("0.85");
    row.shapeIndicators = "MH";
    row.absorptionClass = "B";
    row.dlAlpha = decimal("8");
    row.dlAlphaCategory = "A3";
    row.sampleArea = decimal("10.8");
    row.thickness = "50";
    for (std::size_t band = 0; band < row.bands.size(); ++band)
        row.bands[band] = decimal("0.50");
    row.bands[0] = decimal("-0.02");
    // Index 17 is the 5000 Hz band: an empty CSV field and a JSON null.
    row.bands[17] = std::nullopt;
    row.octaves = {decimal("0.20"), decimal("0.60"), decimal("0.95"),
                   decimal("1.00"), decimal("1.00"), decimal("0.95")};
    return row;
}

// Only the 500 Hz band is set. The material and measurement ids are left unset and show as 0 in
// CSV, while the other optional fields are empty.
ResultRow tubeRow() {
    ResultRow row;
    row.kind = ResultKind::Tube;
    row.resultId = 4;
    row.material = "Pianka 25 mm";
    row.thickness = "25";
    row.bands[7] = decimal("0.35");
    return row;
}

TEST(ResultFiles, CsvHasOneLinePerResultWithTheBandsAsColumns) {
    const auto csv = lines(resultsCsv({chamberRow(), tubeRow()}));
    ASSERT_EQ(csv.size(), 3u);
    // The header lists the identity fields, then 18 third-octave columns ending in "_t" and six
    // octave columns ending in "_o", the same names the database uses.
    EXPECT_EQ(
        csv[0],
        "kind,result_id,material_id,material,producer,client,material_type,measurement_id,date,seats_"
        "occupied,"
        "alpha_w,shape_indicators,class,dl_alpha,dl_alpha_category,sample_area_m2,thickness,100_t,125_t,160_"
        "t,"
        "200_t,250_t,315_t,400_t,500_t,630_t,800_t,1000_t,1250_t,1600_t,2000_t,2500_t,3150_t,4000_t,5000_t,"
        "125_o,250_o,500_o,1000_o,2000_o,4000_o");
    // The name is wrapped in quotes with each inner quote doubled. The NULL client is empty and
    // seats print as 1. Numbers keep their stored text, so "0.50" keeps its zero and "8" has no
    // point.
    EXPECT_EQ(
        csv[1],
        "chamber,7,12,\"Wełna \"\"Super\"\", 50 mm\",ROCKWOOL Polska Sp. z o.o.,,Wełna "
        "mineralna,3,2025-03-12,1,"
        "0.85,MH,B,8,A3,10.8,50,-0.02,0.50,0.50,0.50,0.50,0.50,0.50,0.50,0.50,0.50,0.50,0.50,0.50,0.50,0.50,"
        "0.50,0.50,,0.20,0.60,0.95,1.00,1.00,0.95");
    // Fields read: kind, result id 4, material id 0, three empty texts, measurement id 0, no date
    // and seats 0. Empty rating fields follow, then thickness 25 and 0.35 in the eighth band
    // column.
    EXPECT_EQ(csv[2], "tube,4,0,Pianka 25 mm,,,,0,,0,,,,,,,25,,,,,,,,0.35,,,,,,,,,,,,,,,,");
}

// A missing value is JSON null and seats are a boolean. "8" is an integer, and bands is an object
// keyed by frequency holding all 18 entries, NULL ones included.
TEST(ResultFiles, AJsonLineCarriesEveryFieldAndNullForNoValue) {
    const auto object = nlohmann::json::parse(resultJson(chamberRow()));
    EXPECT_EQ(object["kind"], "chamber");
    EXPECT_EQ(object["material"], "Wełna \"Super\", 50 mm");
    EXPECT_TRUE(object["client"].is_null());
    EXPECT_EQ(object["date"], "2025-03-12");
    EXPECT_EQ(object["seats_occupied"], true);
    EXPECT_DOUBLE_EQ(object["alpha_w"].get<double>(), 0.85);
    EXPECT_EQ(object["shape_indicators"], "MH");
    EXPECT_EQ(object["class"], "B");
    EXPECT_EQ(object["dl_alpha"], 8);
    EXPECT_DOUBLE_EQ(object["sample_area_m2"].get<double>(), 10.8);
    EXPECT_DOUBLE_EQ(object["bands"]["100"].get<double>(), -0.02);
    EXPECT_TRUE(object["bands"]["5000"].is_null());
    EXPECT_DOUBLE_EQ(object["octaves"]["4000"].get<double>(), 0.95);
    EXPECT_EQ(object["bands"].size(), 18u);

    const std::string tube = resultJson(tubeRow());
    // One result is one line: the JSON holds no newline, so lines can be appended to a file.
    EXPECT_EQ(tube.find('\n'), std::string::npos);
    // The stored text's digits, in band order; a point, never a comma.
    EXPECT_NE(tube.find("\"bands\":{\"100\":null,"), std::string::npos) << tube;
    // "0.35" appears exactly as stored and as a number, not a quoted text.
    EXPECT_NE(tube.find("\"500\":0.35,"), std::string::npos) << tube;
    EXPECT_NE(tube.find("\"octaves\":{\"125\":null,"), std::string::npos) << tube;
    // An unset αw is null, never 0.
    EXPECT_NE(tube.find("\"alpha_w\":null"), std::string::npos) << tube;
}

// storedDecimal trims spaces and keeps the text beside its double. It gives nullopt for NULL, for
// text that is no number, for a decimal comma and for the empty text. withDecimalComma changes
// only the point.
TEST(ResultFiles, OnlyADecimalNumberIsAStoredDecimal) {
    EXPECT_EQ(storedDecimal(std::string("0.85")), (StoredDecimal{"0.85", 0.85}));
    EXPECT_EQ(storedDecimal(std::string(" 8 ")), (StoredDecimal{"8", 8.0}));
    EXPECT_EQ(storedDecimal(std::string("-0.05")), (StoredDecimal{"-0.05", -0.05}));
    EXPECT_EQ(storedDecimal(std::nullopt), std::nullopt);
    EXPECT_EQ(storedDecimal(std::string("n/d")), std::nullopt);
    EXPECT_EQ(storedDecimal(std::string("0,85")), std::nullopt);
    EXPECT_EQ(storedDecimal(std::string("")), std::nullopt);
    EXPECT_EQ(withDecimalComma("0.85"), "0,85");
}

} // namespace
} // namespace sonavel::results
