#include "acoustics/chamber_results.h"
#include "chamber/measurement_files.h"
#include "chamber/result_cells.h"
#include "platform/files.h"
#include "support/stage_process.h"
#include "workbook/workbook.h"
#include "workbook/xlsx_values.h"
#include "workbook/xlsx_writer.h"

#include <chrono>
#include <cmath>
#include <gmock/gmock.h>

// The computing templates proved by a real spreadsheet engine: stage 1 (a real process) fills both
// templates from the example series, the operator's sample area is typed in, every cached result is
// spoiled, and LibreOffice recalculates and saves both workbooks. Each result cell it computed must
// hold what the acoustics library computes from the text files stage 1 wrote.
namespace sonavel::e2e {
namespace {
namespace fs = std::filesystem;
namespace ac = acoustics;

const fs::path example = fs::path(SONAVEL_SOURCE_DIR) / "examples/reverb-chamber";

// Only LibreOffice's own profile in the test's folder, set to recalculate every formula of an OOXML
// file on load whatever its cached results say.
void writeLibreOfficeProfile(const fs::path& profile) {
    fs::create_directories(profile / "user");
    writeFileAtomic(profile / "user/registrymodifications.xcu",
                    R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
)");
}

// One LibreOffice run converting every workbook into `out` as .xlsx; its output when it fails.
std::string recalculate(const fs::path& profile, const std::vector<fs::path>& workbooks,
                        const fs::path& out) {
    QStringList arguments{
        "--headless",    "--norestore",
        "--nolockcheck", QString::fromStdString("-env:UserInstallation=file://" + profile.string()),
        "--convert-to",  "xlsx",
        "--outdir",      QString::fromStdString(out.string())};
    for (const fs::path& workbook : workbooks)
        arguments << QString::fromStdString(workbook.string());
    const Finished office =
        ChildProcess(arguments, headlessEnvironment({{"HOME", QString::fromStdString(profile.string())}}),
                     {.program = "soffice"})
            .finish(std::chrono::minutes(10));
    if (office.exitCode != 0)
        return "soffice failed: " + office.err;
    return {};
}

ac::RoomMeasurement room(const fs::path& times, double temperature, double humidity) {
    return {reverb_chamber::loadMeasurementData(times.string()),
            {temperature, humidity, ac::referencePressure}};
}

struct Pair {
    const char* workbook;
    const char* prefix;
    double area;
    double dlaEdition; // the laboratory's setting in DLa J29
};

TEST(ChamberTemplatesInLibreOffice, EveryResultCellComputesWhatTheMeasurementsGive) {
    TempFolder test;
    const fs::path resources = test.path() / "resources";
    const fs::path series = test.path() / "seria";
    fs::copy(fs::path(SONAVEL_BIN_DIR) / "reports", resources, fs::copy_options::recursive);
    fs::copy(example / "series", series, fs::copy_options::recursive);
    fs::copy_file(example / "answers.json", test.path() / "answers.json");
    fs::create_directories(test.path() / "podglady");
    const Finished filled =
        ChildProcess(
            chamberStage(1, resources / "reverbChamberAbs"),
            headlessEnvironment(
                {{"SONAVEL_ANSWERS", QString::fromStdString((test.path() / "answers.json").string())},
                 {"SONAVEL_PREVIEW_DIR", QString::fromStdString((test.path() / "podglady").string())}}),
            {.workingFolder = test.path()})
            .finish();
    ASSERT_EQ(filled.exitCode, 0) << filled.out << filled.err;

    // The seats alone with their area; the seats with people on the older DLα categories.
    const Pair pairs[] = {{"resultsSheet.xlsm", "", 7.92, 2012},
                          {"resultsSheetLudzie.xlsm", "Ludzie", 7.92, 1997}};
    std::vector<fs::path> workbooks;
    for (const Pair& pair : pairs) {
        const fs::path workbook = series / pair.workbook;
        std::vector<CellAssignment> typed{{"DANE", "B11", pair.area}, {"DLa", "J29", pair.dlaEdition}};
        // Whatever LibreOffice leaves in a result cell, it computed.
        ac::RoomMeasurement any;
        any.reverbTimes.fill(1.0);
        any.climate = {20.0, 50.0, ac::referencePressure};
        for (const auto& cell : reverb_chamber::expectedResultCells(
                 any, any, ac::computeChamberResults(any, any, {ac::chamberVolume, 1.0})))
            typed.push_back({cell.sheet, cell.cell,
                             std::holds_alternative<double>(cell.value) ? CellValue(-12345.0)
                                                                        : CellValue(std::string("zepsute"))});
        writeCells(workbook, typed);
        workbooks.push_back(workbook);
    }

    const fs::path out = test.path() / "przeliczone";
    const fs::path profile = test.path() / "libreoffice";
    writeLibreOfficeProfile(profile);
    ASSERT_EQ(recalculate(profile, workbooks, out), "");

    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.workbook);
        const std::string prefix = pair.prefix;
        const auto climate =
            reverb_chamber::loadClimateSummary((series / ("dane" + prefix + ".txt")).string());
        const ac::RoomMeasurement empty =
            room(series / ("pusta" + prefix + ".txt"), climate.emptyTemperature, climate.emptyHumidity);
        const ac::RoomMeasurement sample =
            room(series / ("probka" + prefix + ".txt"), climate.sampleTemperature, climate.sampleHumidity);
        const auto scale = pair.dlaEdition == 1997 ? ac::DlaScale::En1793_1997 : ac::DlaScale::En1793_2012;
        const ac::ChamberResults results =
            ac::computeChamberResults(empty, sample, {ac::chamberVolume, pair.area, scale});

        const Workbook book = openWorkbook(out / fs::path(pair.workbook).replace_extension(".xlsx"));
        std::size_t compared = 0;
        for (const auto& expected : reverb_chamber::expectedResultCells(empty, sample, results)) {
            const auto place = parseCellReference(expected.cell);
            const Cell& cell = book.sheet(expected.sheet).cell(place->row, place->col);
            const std::string where =
                std::string(expected.sheet) + " " + expected.cell + " (" + expected.quantity + ")";
            ++compared;
            if (const auto* text = std::get_if<std::string>(&expected.value)) {
                // LibreOffice saves a formula's empty text as an empty cell.
                if (text->empty() && cell.type == CellType::Empty)
                    continue;
                EXPECT_EQ(cell.type, CellType::Text) << where;
                EXPECT_EQ(cell.text, *text) << where;
                continue;
            }
            const double want = std::get<double>(expected.value);
            ASSERT_EQ(cell.type, CellType::Number) << where;
            // The same formulas in another engine: equal to the last bits of the arithmetic.
            EXPECT_NEAR(cell.number, want, 1e-9 * std::max(1.0, std::fabs(want))) << where;
        }
        EXPECT_EQ(compared, 18u * 7 + 4 + 6 * 3 + 3 + 2);
    }
}

} // namespace
} // namespace sonavel::e2e
