/*
 * Recomputes a reverberation chamber job's results from the measurement text files and compares
 * them with the filled workbook's cells, through checkChamberJob and the stage-2 entry point. The
 * fixture copies the shipped templates and their input maps into a temporary folder and fills the
 * main workbook the way stage 1 does, so an untouched job agrees in all 152 compared cells.
 * Parametrised cases then alter one cell and expect either one reported disagreement with its
 * exact log line or none, when the change does not alter what the report prints. Further tests
 * cover the scope flags, the one-line skips for missing files or area, the people workbook, the
 * log and warning window of stage 2, and a chamber volume that differs from the workbook's.
 */
#include "chamber/mapping_tables.h"
#include "chamber/result_cells.h"
#include "chamber/result_check.h"
#include "chamber/template_fill.h"
#include "core/loaders_and_exporters.h"
#include "support/chamber_files.h"
#include "support/recording_dialogs.h"
#include "support/temp_folder.h"
#include "workbook/workbook.h"
#include "workbook/xlsx_writer.h"

#include <gmock/gmock.h>

// The independent check of a chamber job: a computing template filled as stage 1 fills it, beside
// the text files stage 1 writes, then a result cell changed as an operator's slip would change it.
namespace sonavel::reverb_chamber {
namespace {
namespace fs = std::filesystem;
using test::TempFolder;
using testing::HasSubstr;

// The shipped templates and their .inputs.json maps; SetUp copies them, so the tests only ever
// write copies.
const fs::path shipped = fs::path(SONAVEL_SOURCE_DIR) / "resources/reports/reverbChamberAbs/excel";

// bandCount times falling evenly from first to last, with the last band exactly at last; ramp(7.4,
// 2.2) steps down 5.2/17 ≈ 0.306 s per band over the 18 bands.
std::vector<double> ramp(double first, double last) {
    std::vector<double> times;
    for (std::size_t k = 0; k < acoustics::bandCount; ++k)
        times.push_back(first + (last - first) * static_cast<double>(k) / (acoustics::bandCount - 1));
    return times;
}

// A workbook and the prefix that names its text files (pusta, probka and dane followed by the
// prefix, then .txt), with the empty and sample chamber times to write into them.
struct Pair {
    const char* workbook;
    const char* prefix; // "" or "Ludzie"
    std::vector<double> empty;
    std::vector<double> sample;
};

// The two pairs differ in their times, so the people workbook computes results of its own rather
// than copies of the main one.
const Pair mainPair{"resultsSheet.xlsm", "", ramp(7.4, 2.2), ramp(5.9, 1.6)};
const Pair peoplePair{"resultsSheetLudzie.xlsm", "Ludzie", ramp(7.3, 2.1), ramp(5.2, 1.5)};

class ChamberCheck : public testing::Test {
protected:
    // Only the main pair is filled for every test; the people pair is filled by the tests that
    // need it.
    void SetUp() override {
        templates_ = folder_.path() / "excel";
        job_ = folder_.path() / "zlecenie";
        fs::create_directories(templates_);
        fs::create_directories(job_);
        for (const char* name : {"resultsSheet.xlsm", "resultsSheet.inputs.json", "resultsSheetLudzie.xlsm",
                                 "resultsSheetLudzie.inputs.json"})
            fs::copy_file(shipped / name, templates_ / name);
        fill(mainPair);
    }
    // Clears the dialogs that some tests install to record warning windows, so none leak into the
    // next test.
    void TearDown() override { installDialogs(nullptr); }

    // What stage 1 leaves in the job folder for the pair: the template with the area and the job's
    // flags typed in, filled with the measurements and their results, and the three text files.
    void fill(const Pair& pair) {
        // Order matters: the area goes into the template first, since templateFill reads the
        // template and must report withArea; the job's workbook is then copied from that template
        // and gets the computed cells and the flags on top.
        const std::string prefix = pair.prefix;
        const fs::path workbook = job_ / pair.workbook;
        writeCells(templates_ / pair.workbook, {{"DANE", "B11", 10.8}});
        const auto timesFile = [&](const std::string& name, const std::vector<double>& times) {
            // Writes and loads one times file; the zero climate it starts with is replaced right
            // below by the values also written to the dane file.
            const fs::path file = folder_.write("zlecenie/" + name + prefix + ".txt", test::timeFile(times));
            return ChamberMeasurement{loadMeasurementData(file.string()), 0, 0, file.string()};
        };
        ChamberMeasurement empty = timesFile("pusta", pair.empty);
        ChamberMeasurement sample = timesFile("probka", pair.sample);
        empty.temperature = 21.2;
        empty.humidity = 47.5;
        sample.temperature = 21.65;
        sample.humidity = 52.25;
        // The dane file carries the same climate as the measurements given to templateFill; the
        // recomputation from the files can agree with the workbook only if both start from one
        // climate.
        folder_.write("zlecenie/dane" + prefix + ".txt",
                      "tpusta 21.2\nwpusta 47.5\ntprobka 21.65\nwprobka 52.25\n");
        const auto values = templateFill(templates_ / pair.workbook, empty, sample);
        ASSERT_TRUE(values && values->withArea);
        // Overwriting lets a later fill reset a workbook a test has changed, as the skip and
        // stage-2 tests do.
        fs::copy_file(templates_ / pair.workbook, workbook, fs::copy_options::overwrite_existing);
        writeCells(workbook, values->cells);
        std::vector<CellAssignment> flags;
        // Every report mapping entry that names a sheet gets an "x" at its row and column, as the
        // job's flags.
        for (const auto& [key, entry] : defaultReverberationChamberMappings().reportConfig)
            if (!entry.sheet.empty())
                flags.push_back(
                    {entry.sheet,
                     cellName(static_cast<std::size_t>(entry.row), static_cast<std::size_t>(entry.column)),
                     std::string("x")});
        writeCells(workbook, flags);
    }

    // Opens the job's main workbook on each call, so cells written since the last check are seen.
    CheckOutcome check(const CheckScope& scope = everything) const {
        const fs::path workbook = job_ / mainPair.workbook;
        return checkChamberJob(workbook, openWorkbook(workbook), scope, templates_);
    }

    // The fourth flag, which the people test turns on, adds the people workbook; it is off here.
    static constexpr CheckScope everything{true, true, true, false};

    TempFolder folder_;
    fs::path templates_;
    fs::path job_;
};

// 126 band cells + 12 octave cells + 5 curve values + 4 climate values + αw, indicators and class
// + DLα and its category = 152, the number in the summary line.
TEST_F(ChamberCheck, AWorkbookFilledFromTheFilesAgreesInEveryCell) {
    const CheckOutcome outcome = check();
    EXPECT_THAT(outcome.disagreements, testing::IsEmpty());
    EXPECT_THAT(outcome.skipped, testing::IsEmpty());
    // 18 bands × (f, T₁, T₂, αs, αp, A, octave A), 6 octaves × (f, αp) and 5 curve values, the
    // climate, αw, the indicators, the class, DLα and its category.
    EXPECT_EQ(outcome.compared, 18u * 7 + 6 * 2 + 5 + 4 + 3 + 2);
    EXPECT_EQ(checkLines(outcome),
              std::vector<std::string>{"Sprawdzenie wyników: wszystkie sprawdzone komórki (152) zgadzają się "
                                       "z obliczeniem z plików pomiarowych"});
}

// One changed cell of the filled workbook: whether the check reports it, and the line it prints.
struct SlipCase {
    const char* name;
    const char* sheet;
    const char* cell;
    CellValue value;  // a number is added to the cell's value; a text replaces it
    const char* line; // empty: the cell still agrees
};

// Lets gtest print a parameter by its case name rather than by the raw bytes of the struct.
void PrintTo(const SlipCase& c, std::ostream* out) {
    *out << c.name;
}

class ChamberCheckSlip : public ChamberCheck, public testing::WithParamInterface<SlipCase> {};

// A number is added to the cell's current value, so each case states a change and not a value.
// Comparison follows the printed precision: αs 0.103 + 0.001 still prints 0.10 and agrees, while +
// 0.004 prints 0.11 and is reported; A 1.11 + 0.02 still prints 1.1, but − 0.09 prints 1.0. DLα is
// whole decibels, so even 0.4 over is reported.
TEST_P(ChamberCheckSlip, IsReportedWhenTheReportWouldPrintItOtherwise) {
    const SlipCase& c = GetParam();
    const fs::path workbook = job_ / mainPair.workbook;
    CellValue value = c.value;
    if (std::holds_alternative<double>(value)) {
        const auto was = workbookNumber(openWorkbook(workbook), c.sheet, c.cell);
        ASSERT_TRUE(was) << c.cell;
        value = *was + std::get<double>(value);
    }
    writeCells(workbook, {{c.sheet, c.cell, value}});
    const CheckOutcome outcome = check();
    if (std::string(c.line).empty()) {
        EXPECT_THAT(outcome.disagreements, testing::IsEmpty());
        return;
    }
    ASSERT_EQ(outcome.disagreements.size(), 1u);
    const Disagreement& found = outcome.disagreements[0];
    EXPECT_EQ(found.sheet, c.sheet);
    EXPECT_EQ(found.cell, c.cell);
    const std::vector<std::string> lines = checkLines(outcome);
    ASSERT_EQ(lines.size(), 2u);
    // The expected line is the fixed prefix up to the opening parenthesis; the case's text
    // supplies the quantity and both values and closes it.
    EXPECT_EQ(lines[0], std::string("Uwaga: niezgodny wynik: resultsSheet.xlsm, arkusz \"") + c.sheet +
                            "\", komórka " + c.cell + " (" + c.line);
    EXPECT_EQ(lines[1],
              "Uwaga: sprawdzenie wyników: 1 z 152 sprawdzonych komórek nie zgadza się z obliczeniem "
              "z plików pomiarowych; raport zostanie złożony, sprawdź arkusz, zanim go wyślesz");
}

// The recomputed values that the lines show are those of the acoustics library for the pair, a weak
// absorber (αs at 160 Hz 0.103, A 1.11 m², αw 0.20 with the indicator H, class E, DLα 1 dB, A1).
INSTANTIATE_TEST_SUITE_P(
    Cells, ChamberCheckSlip,
    testing::Values(
        SlipCase{"AlphaSPrintedAlike", "Obliczenia", "G51", 0.001, ""},
        SlipCase{"AlphaSPrintedOtherwise", "Obliczenia", "G51", 0.004,
                 "αs, 160 Hz): w arkuszu 0.11, z plików pomiarowych 0.10"},
        SlipCase{"AlphaSBeyond", "Obliczenia", "G51", 0.02,
                 "αs, 160 Hz): w arkuszu 0.12, z plików pomiarowych 0.10"},
        SlipCase{"AlphaPOneHundredth", "Obliczenia", "I49", 0.01,
                 "αp oktawy 125 Hz): w arkuszu 0.11, z plików pomiarowych 0.10"},
        SlipCase{"AreaPrintedAlike", "Obliczenia", "J51", 0.02, ""},
        SlipCase{"AreaPrintedOtherwise", "Obliczenia", "J51", -0.09,
                 "A, 160 Hz): w arkuszu 1.0, z plików pomiarowych 1.1"},
        SlipCase{"AreaBeyond", "Obliczenia", "J51", 0.15,
                 "A, 160 Hz): w arkuszu 1.3, z plików pomiarowych 1.1"},
        SlipCase{"EmptyChamberTimeWithinItsTolerance", "Obliczenia", "D53", 0.004, ""},
        SlipCase{"EmptyChamberTime", "Obliczenia", "D53", 0.01,
                 "T₁ pustej komory, 160 Hz): w arkuszu 6.800, z plików pomiarowych 6.790"},
        SlipCase{"AlphaWText", "Obl_wskaźnika", "G4", CellValue(std::string("0,65")),
                 "αw): w arkuszu \"0,65\", z plików pomiarowych 0.20"},
        SlipCase{"AlphaWOneHundredth", "Obl_wskaźnika", "G4", 0.01,
                 "αw): w arkuszu 0.21, z plików pomiarowych 0.20"},
        SlipCase{"ShapeIndicator", "Obl_wskaźnika", "H4", CellValue(std::string("(L)")),
                 "wskaźniki kształtu): w arkuszu \"(L)\", z plików pomiarowych \"(H)\""},
        SlipCase{"Class", "Obl_wskaźnika", "G11", CellValue(std::string("B")),
                 "klasa pochłaniania dźwięku): w arkuszu \"B\", z plików pomiarowych \"E\""},
        SlipCase{"DlaByOneDecibel", "DLa", "J26", 1.0, "DLα [dB]): w arkuszu 2, z plików pomiarowych 1"},
        SlipCase{"DlaByAFraction", "DLa", "J26", 0.4, "DLα [dB]): w arkuszu 1.4, z plików pomiarowych 1"},
        SlipCase{"DlaByTwo", "DLa", "J26", -2.0, "DLα [dB]): w arkuszu -1, z plików pomiarowych 1"},
        SlipCase{"DlaCategory", "DLa", "J27", CellValue(std::string("A3")),
                 "kategoria DLα): w arkuszu \"A3\", z plików pomiarowych \"A1\""}),
    [](const auto& info) { return std::string(info.param.name); });

// αs at G51 and DLα at J26 are both far off, yet the scope with only the second flag compares 97
// cells (18 bands × 5, four climate values and three rating cells) and finds nothing; the scope
// with only the third flag compares DLα and reports J26 alone.
TEST_F(ChamberCheck, OnlyWhatTheReportPrintsIsCompared) {
    writeCells(job_ / mainPair.workbook, {{"Obliczenia", "G51", 0.9}, {"DLa", "J26", 40.0}});
    const CheckOutcome areaOnly = check({false, true, false, false});
    EXPECT_THAT(areaOnly.disagreements, testing::IsEmpty());
    EXPECT_EQ(areaOnly.compared, 18u * 5 + 4 + 3) << "bands, A, climate and the rating";

    const CheckOutcome dla = check({false, false, true, false});
    ASSERT_EQ(dla.disagreements.size(), 1u);
    EXPECT_EQ(dla.disagreements[0].cell, "J26");
}

TEST_F(ChamberCheck, MissingFilesOrAreaSkipTheCheckWithOneLine) {
    fs::remove(job_ / "dane.txt");
    fs::remove(job_ / "probka.txt");
    const CheckOutcome missing = check();
    EXPECT_EQ(missing.compared, 0u);
    EXPECT_EQ(checkLines(missing),
              std::vector<std::string>{"Sprawdzenie wyników pominięto: w folderze " + job_.string() +
                                       " brak plików probka.txt i dane.txt (zapisuje je etap 1)"});

    // Refilling restores the removed files and the workbook before the area case; the area cell
    // then holds text, which counts as not a positive number.
    fill(mainPair);
    writeCells(job_ / mainPair.workbook, {{"DANE", "B11", std::string("do wpisania")}});
    EXPECT_EQ(
        checkLines(check()),
        std::vector<std::string>{"Sprawdzenie wyników pominięto: pole powierzchni próbki (arkusz \"DANE\", "
                                 "komórka B11) w pliku resultsSheet.xlsm nie jest liczbą dodatnią"});

    // A dane line without its value makes the check skip, with a skip line naming the file's path.
    folder_.write("zlecenie/dane.txt", "tpusta 21.2\nwpusta\n");
    const CheckOutcome broken = check();
    ASSERT_EQ(broken.skipped.size(), 1u);
    EXPECT_THAT(broken.skipped[0], HasSubstr((job_ / "dane.txt").string()));
}

// Without the people files the check still finds no disagreement but adds one skip line naming all
// three missing files.
TEST_F(ChamberCheck, SeatingWithPeopleChecksThePeopleWorkbooksBandTables) {
    constexpr CheckScope withPeople{true, true, true, true};
    const CheckOutcome withoutItsFiles = check(withPeople);
    EXPECT_THAT(withoutItsFiles.disagreements, testing::IsEmpty());
    EXPECT_EQ(withoutItsFiles.skipped,
              std::vector<std::string>{"Sprawdzenie wyników z ludźmi pominięto: w folderze " + job_.string() +
                                       " brak plików pustaLudzie.txt, probkaLudzie.txt i daneLudzie.txt "
                                       "(zapisuje je etap 1)"});

    fill(peoplePair);
    const CheckOutcome agreed = check(withPeople);
    EXPECT_THAT(agreed.disagreements, testing::IsEmpty());
    // The people workbook adds only its 18 bands × 7 band cells to the 152 of the main one.
    EXPECT_EQ(agreed.compared, 152u + 18 * 7);

    // The people workbook's rating is not printed, so it is not compared.
    writeCells(job_ / peoplePair.workbook,
               {{"Obliczenia", "K60", 99.0}, {"Obl_wskaźnika", "G11", std::string("A")}});
    const CheckOutcome slip = check(withPeople);
    ASSERT_EQ(slip.disagreements.size(), 1u);
    EXPECT_EQ(slip.disagreements[0].file, "resultsSheetLudzie.xlsm");
    EXPECT_EQ(slip.disagreements[0].cell, "K60");
}

// Rows 49 to 66 hold the 18 bands, so setting J in all of them to 50 gives 18 disagreements;
// loadXlsData reads the report configuration from the book before stage 2 runs, as stage 2
// expects.
TEST_F(ChamberCheck, StageTwoPrintsTheLinesAndSummarisesDisagreementsInAWindow) {
    test::RecordingDialogs* dialogs = &test::installRecordingDialogs();
    const fs::path workbook = job_ / mainPair.workbook;
    std::vector<CellAssignment> slips;
    for (int row = 49; row <= 66; ++row)
        slips.push_back({"Obliczenia", "J" + std::to_string(row), 50.0});
    writeCells(workbook, slips);
    auto mappings = defaultReverberationChamberMappings();
    const Workbook book = openWorkbook(workbook);
    loadXlsData(book, mappings.reportConfig, false);

    const fs::path previous = fs::current_path();
    // The working directory is restored after each stage-2 call, so later file paths in the test
    // resolve as before.
    fs::current_path(folder_.path()); // stage 2 runs in the resource folder, whose excel/ holds the maps
    testing::internal::CaptureStdout();
    check_results_against_measurements(workbook.string(), book, mappings.reportConfig);
    const std::string log = testing::internal::GetCapturedStdout();
    fs::current_path(previous);

    EXPECT_THAT(log,
                HasSubstr("Uwaga: niezgodny wynik: resultsSheet.xlsm, arkusz \"Obliczenia\", komórka J49 "
                          "(A, 100 Hz): w arkuszu 50.0, z plików pomiarowych 1.0"));
    EXPECT_THAT(log, HasSubstr("komórka J66 (A, 5000 Hz)"));
    EXPECT_THAT(log, HasSubstr("Uwaga: sprawdzenie wyników: 18 z 152 sprawdzonych komórek"));
    // However many cells disagree, stage 2 opens a single warning window summarising them.
    ASSERT_EQ(dialogs->warnings.size(), 1u);
    EXPECT_EQ(dialogs->warnings[0].first, "Sprawdzenie wyników");
    EXPECT_THAT(dialogs->warnings[0].second, testing::StartsWith("18 z 152 sprawdzonych liczb"));
    EXPECT_THAT(dialogs->warnings[0].second, HasSubstr("komórka J66 (A, 5000 Hz)"));

    // A job that agrees shows no window.
    fill(mainPair);
    testing::internal::CaptureStdout();
    fs::current_path(folder_.path());
    check_results_against_measurements(workbook.string(), openWorkbook(workbook), mappings.reportConfig);
    fs::current_path(previous);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("wszystkie sprawdzone komórki (152)"));
    EXPECT_EQ(dialogs->warnings.size(), 1u);
}

// The report prints the laboratory profile's chamber volume while the workbook computes with its own
// volume cell: a difference is named with both values, in the log and in the window.
TEST_F(ChamberCheck, AChamberVolumeOtherThanTheWorkbooksIsNamedWithBoth) {
    const fs::path workbook = job_ / mainPair.workbook;
    const Workbook book = openWorkbook(workbook);
    // 180.4 is the workbook's own volume in B9, so no difference is named.
    EXPECT_EQ(volumeMismatch(workbook, book, templates_, 180.4), std::nullopt);
    // 180.44 is not named as a difference either.
    EXPECT_EQ(volumeMismatch(workbook, book, templates_, 180.44), std::nullopt);
    // Without the maps in the templates folder no volume is compared and nothing is named.
    EXPECT_EQ(volumeMismatch(workbook, book, folder_.path() / "no-maps", 200.0), std::nullopt);
    EXPECT_EQ(
        volumeMismatch(workbook, book, templates_, 200.0),
        "Uwaga: objętość komory w raporcie (profil laboratorium: 200.0 m³) nie zgadza się z "
        "objętością, z którą liczy arkusz resultsSheet.xlsm (arkusz \"Obliczenia\", komórka B9: 180.4 m³)");

    test::RecordingDialogs* dialogs = &test::installRecordingDialogs();
    auto mappings = defaultReverberationChamberMappings();
    loadXlsData(book, mappings.reportConfig, false);
    const fs::path previous = fs::current_path();
    fs::current_path(folder_.path());
    testing::internal::CaptureStdout();
    // Stage 2 given a profile volume of 200 m³ logs the volume line beside the agreement line, and
    // its one window begins with the volume text.
    check_results_against_measurements(workbook.string(), book, mappings.reportConfig, 200.0);
    const std::string log = testing::internal::GetCapturedStdout();
    fs::current_path(previous);
    EXPECT_THAT(log, HasSubstr("Uwaga: objętość komory w raporcie (profil laboratorium: 200.0 m³)"));
    // The results themselves agree: the volume is the only thing the window speaks of.
    EXPECT_THAT(log, HasSubstr("wszystkie sprawdzone komórki (152)"));
    ASSERT_EQ(dialogs->warnings.size(), 1u);
    EXPECT_THAT(dialogs->warnings[0].second, testing::StartsWith("objętość komory w raporcie"));
}

} // namespace
} // namespace sonavel::reverb_chamber
