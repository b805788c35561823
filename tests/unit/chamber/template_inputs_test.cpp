/*
 * Checks the JSON input map that sits beside a results template: where it is found, which cells it
 * names, and that measurement values written through it land in those cells of a copied workbook.
 * It also checks that malformed maps are refused with an error that names the file and the
 * offending entry. Each test writes only inside a temporary folder.
 */
#include "chamber/template_inputs.h"
#include "platform/files.h"
#include "support/temp_folder.h"
#include "workbook/workbook.h"
#include "workbook/xlsx_values.h"

#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sonavel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;

// Fixture root comes from the SONAVEL_FIXTURES_DIR build definition; the writer fixtures include
// the results template and its input map.
const fs::path fixtures = fs::path(SONAVEL_FIXTURES_DIR) / "writer";

class InputMapTest : public ::testing::Test {
protected:
    // Declared before dir_ so it is constructed first; dir_ reads its path during initialisation.
    const test::TempFolder folder_;
    const fs::path dir_ = folder_.path();
};

// Flags a non-number cell as a test failure naming sheet!reference, but still returns its number
// field so the caller's comparison also runs.
double numberAt(const Sheet& sheet, const std::string& reference) {
    const auto place = parseCellReference(reference);
    const Cell& cell = sheet.cell(place->row, place->col);
    EXPECT_EQ(cell.type, CellType::Number) << sheet.name() << "!" << reference;
    return cell.number;
}

// Returns the message of an InputMapError, or "(no error)" when the map loads, so an unexpectedly
// valid map fails the substring match visibly; other exception types propagate.
std::string loadError(const fs::path& file) {
    try {
        loadInputMap(file);
    } catch (const InputMapError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST_F(InputMapTest, MapBesideTheTemplateNamesTheCellsThatTheMeasurementsFill) {
    // The extension .xlsm is replaced by .inputs.json in the same directory.
    EXPECT_EQ(inputMapPathFor("/lab/excel/resultsSheetLudzie.xlsm"),
              fs::path("/lab/excel/resultsSheetLudzie.inputs.json"));
    // The template is copied so writeInputs never modifies the shared fixture.
    const fs::path workbook = dir_ / "results_form.xlsm";
    fs::copy_file(fixtures / "results_form.xlsm", workbook);
    const InputMap map = loadInputMap(inputMapPathFor(fixtures / "results_form.xlsm"));
    // Bands map onto consecutive rows: band 0 is B14 and band 17 is B31 (14 + 17).
    EXPECT_EQ(map.empty.reverbTimes[0], (InputCell{"Obliczenia", "B14"}));
    EXPECT_EQ(map.empty.reverbTimes[17], (InputCell{"Obliczenia", "B31"}));
    EXPECT_EQ(map.withSample.reverbTimes[17], (InputCell{"Obliczenia", "C31"}));
    EXPECT_FALSE(map.volume.has_value());

    InputValues values;
    // Distinct values per band, e.g. band 17 gives 5.0 + 1.7 for the empty chamber and 2.0 + 0.85
    // with the sample.
    for (std::size_t band = 0; band < acoustics::bandCount; ++band) {
        values.empty.reverbTimes[band] = 5.0 + 0.1 * static_cast<double>(band);
        values.withSample.reverbTimes[band] = 2.0 + 0.05 * static_cast<double>(band);
    }
    values.empty.temperature = 21.0;
    values.empty.humidity = 45.0;
    values.withSample.temperature = 21.433333333333337;
    values.withSample.humidity = 50.5;
    values.pressure = 99.8;
    values.volume = 180.4; // the template keeps its volume: no cell, not written
    // The extra write targets D14, a cell outside the map's B and C reverberation columns.
    writeInputs(workbook, map, values, {{"Obliczenia", "D14", 3.14}});

    const Workbook book = openWorkbook(workbook);
    const Sheet& calc = book.sheet("Obliczenia");
    for (std::size_t band = 0; band < acoustics::bandCount; ++band) {
        EXPECT_EQ(numberAt(calc, "B" + std::to_string(14 + band)), values.empty.reverbTimes[band]);
        EXPECT_EQ(numberAt(calc, "C" + std::to_string(14 + band)), values.withSample.reverbTimes[band]);
    }
    // Exact equality shows the values are stored without rounding.
    EXPECT_EQ(numberAt(calc, "C83"), 21.0);
    EXPECT_EQ(numberAt(calc, "D83"), 21.433333333333337);
    EXPECT_EQ(numberAt(calc, "C91"), 45.0);
    EXPECT_EQ(numberAt(calc, "D91"), 50.5);
    EXPECT_EQ(numberAt(calc, "C85"), 99.8);
    EXPECT_EQ(numberAt(calc, "D14"), 3.14);
    // No sample area given: the operator's value stays.
    EXPECT_EQ(numberAt(book.sheet("DANE"), "B11"), 10.8);
}

TEST_F(InputMapTest, MalformedMapsAreRefusedNamingTheEntry) {
    const json valid = json::parse(readText(fixtures / "results_form.inputs.json"));
    // Each case pairs an edit to a valid map with the text its error must contain.
    struct Case {
        std::function<void(json&)> change;
        std::string message;
    };
    const std::vector<Case> cases{
        {[](json& m) { m.erase("version"); }, "version: brak wpisu"},
        {[](json& m) { m["version"] = 2; }, "version: program zna tylko wersję 1"},
        {[](json& m) { m.erase("probka"); }, "probka: brak wpisu"},
        {[](json& m) { m["pusta"]["temprature"] = m["pusta"]["temperature"]; },
         "pusta.temprature: nieznany wpis"},
        {[](json& m) { m["pusta"]["reverbTimes"]["range"] = "B14:B30"; },
         "pusta.reverbTimes.range: zakres B14:B30 ma 17 komórek, a pasm jest 18"},
        {[](json& m) { m["pusta"]["reverbTimes"]["range"] = "B14:S15"; },
         "pusta.reverbTimes.range: zakres B14:S15 nie leży w jednej kolumnie ani w jednym wierszu"},
        {[](json& m) { m["pusta"]["reverbTimes"]["range"] = "B14"; },
         "pusta.reverbTimes.range: \"B14\" nie jest zakresem"},
        {[](json& m) { m["pusta"]["reverbTimes"]["cells"] = json::array(); },
         "pusta.reverbTimes: podaj albo"},
        {[](json& m) {
             // Three addresses where one per band is required.
             m["probka"]["reverbTimes"]["cells"] = {"C14", "C15", "C16"};
         },
         "probka.reverbTimes.cells: oczekiwano listy 18 adresów"},
        {[](json& m) { m["pusta"]["temperature"]["cell"] = "C0"; },
         "pusta.temperature.cell: \"C0\" nie jest adresem komórki"},
        {[](json& m) { m["pusta"]["humidity"]["sheet"] = 5; },
         "pusta.humidity.sheet: oczekiwano niepustego tekstu"},
        {[](json& m) { m["pressure"] = "C85"; }, "pressure: oczekiwano obiektu"},
        {[](json& m) { m["probka"]["temperature"] = m["pusta"]["temperature"]; },
         "probka.temperature: komórka C83 arkusza \"Obliczenia\" jest już wejściem pusta.temperature"},
        {[](json& m) {
             // B20 is band 6 of the empty-chamber range (14 + 6), so the overlap check must reject
             // it.
             m["sampleArea"] = {{"sheet", "Obliczenia"}, {"cell", "B20"}};
         },
         "sampleArea: komórka B20 arkusza \"Obliczenia\" jest już wejściem pusta.reverbTimes"},
    };
    const fs::path file = dir_ / "resultsSheet.inputs.json";
    for (const auto& c : cases) {
        // Every case starts from a fresh copy, so edits never accumulate across cases.
        json map = valid;
        c.change(map);
        writeFileAtomic(file, map.dump(2));
        // Errors from map contents are prefixed with the file path and a colon.
        EXPECT_THAT(loadError(file), HasSubstr(file.string() + ": " + c.message));
    }
    // Truncated JSON must give a parse error, not an entry error.
    writeFileAtomic(file, "{\"version\": 1,");
    EXPECT_THAT(loadError(file), HasSubstr(file.string() + ": niepoprawny JSON"));
    const fs::path missing = dir_ / "brak.inputs.json";
    // An absent file yields an open failure naming the path.
    EXPECT_THAT(loadError(missing), HasSubstr("nie można otworzyć pliku " + missing.string()));
}

} // namespace
} // namespace sonavel
