/*
 * Runs the sonavel-inspect program as a child process and checks what it prints. inspect() splits
 * the child's standard output: lines starting with '{' become JSON records, and other non-empty
 * lines are kept as log lines, along with standard error and the exit code. Tests look for whole
 * records with hasLine or match the endings of log lines. The chamber test runs three checks on
 * one copied job, and each run sees the changes made before it.
 */
#include "platform/files.h"
#include "support/child_process.h"
#include "support/temp_folder.h"
#include "workbook/xlsx_writer.h"

#include <chrono>
#include <filesystem>
#include <gmock/gmock.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

// exitCode starts at -1 but inspect always overwrites it from the finished run.
struct Output {
    int exitCode = -1;
    std::vector<nlohmann::json> lines;
    std::vector<std::string> logLines;
    std::string err;
};

Output inspect(const QStringList& arguments) {
    // The program is found under SONAVEL_BIN_DIR and is given one minute to finish.
    const sonavel::test::Finished run =
        sonavel::test::ChildProcess(arguments, QProcessEnvironment::systemEnvironment(),
                                    {.program = std::filesystem::path(SONAVEL_BIN_DIR) / "sonavel-inspect"})
            .finish(std::chrono::minutes(1));
    Output output;
    output.exitCode = run.exitCode;
    output.err = run.err;
    std::istringstream lines(run.out);
    // nlohmann::json::parse throws on a line that starts with '{' but is not valid JSON, which
    // fails the test. Empty lines go into neither list.
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with('{'))
            output.lines.push_back(nlohmann::json::parse(line));
        else if (!line.empty())
            output.logLines.push_back(line);
    return output;
}

QString fixture(const char* name) {
    return QString::fromStdString((std::filesystem::path(SONAVEL_FIXTURES_DIR) / "workbook" / name).string());
}

// Records are compared as whole JSON values, so an extra or missing key fails the match while key
// order does not matter.
bool hasLine(const Output& output, const nlohmann::json& expected) {
    for (const auto& line : output.lines)
        if (line == expected)
            return true;
    return false;
}

TEST(Inspect, PrintsUsedAreasAndCellTextsAsTheReportGetsThem) {
    const Output output = inspect({fixture("xlwt_basic.xls")});
    ASSERT_EQ(output.exitCode, 0) << output.err;
    EXPECT_TRUE(hasLine(output, {{"sheet", "Dane pomiarów"}, {"rows", 4}, {"cols", 6}}));
    EXPECT_TRUE(hasLine(
        output, {{"sheet", "Dane pomiarów"}, {"row", 1}, {"col", 0}, {"type", "number"}, {"text", "42.0"}}));
    EXPECT_TRUE(hasLine(
        output, {{"sheet", "Dane pomiarów"}, {"row", 1}, {"col", 1}, {"type", "number"}, {"text", "1e-05"}}));
    EXPECT_TRUE(hasLine(
        output,
        {{"sheet", "Dane pomiarów"}, {"row", 3}, {"col", 0}, {"type", "date"}, {"text", "05.03.19"}}));
    EXPECT_TRUE(hasLine(output, {{"sheet", "Dane pomiarów"},
                                 {"row", 0},
                                 {"col", 1},
                                 {"type", "text"},
                                 {"text", "wiersz pierwszy\nwiersz drugi"}}));
}

TEST(Inspect, WithTheTubeKindPrintsResolvedEntriesAndTheLoadersLines) {
    const Output output = inspect({"--kind", "tube", fixture("xlsx_macro.xlsm")});
    ASSERT_EQ(output.exitCode, 0) << output.err;
    EXPECT_TRUE(hasLine(output, {{"table", "definitionsConfig"},
                                 {"key", "tytulOpracowania"},
                                 {"sheet", "DANE"},
                                 {"row", 2},
                                 {"col", 1},
                                 {"macro", "tytulOpracowania"},
                                 {"value", "Pianka PU 25"}}));
    EXPECT_TRUE(hasLine(output, {{"table", "definitionsConfig"},
                                 {"key", "dataPomiaru"},
                                 {"sheet", "DANE"},
                                 {"row", 37},
                                 {"col", 1},
                                 {"macro", "dataPomiaru"},
                                 {"value", "05.03.19"}}));
    // B49 lies outside the sheet's used area: the default stays and the loader says so.
    EXPECT_TRUE(hasLine(output, {{"table", "reportConfig"},
                                 {"key", "kartyPL"},
                                 {"sheet", "DANE"},
                                 {"row", 48},
                                 {"col", 1},
                                 {"macro", "kartyPL"},
                                 {"value", ""}}));
    // Only the part after the last ": " has to match, so any prefix the loader puts before its
    // message is ignored.
    const auto said = [&](const std::string& text) {
        for (const auto& line : output.logLines)
            if (line.ends_with(": " + text))
                return true;
        return false;
    };
    EXPECT_TRUE(said("Komórka kartyPL(48,1) nie została znaleziona w arkuszu"));
    // The expected text ends at the colon, so the line must end there with nothing after it.
    EXPECT_TRUE(said("Ustawiono wartość domyślną kartyPL:"));
}

TEST(Inspect, ErrorsGoToStandardErrorWithANonZeroExit) {
    // The missing file is tested along with the two unreadable fixtures. Each error message must
    // name its file.
    for (const char* name : {"xls_encrypted_filepass.xls", "xls_text_named.xls", "does-not-exist.xls"}) {
        const Output output = inspect({fixture(name)});
        EXPECT_NE(output.exitCode, 0) << name;
        EXPECT_NE(output.err.find(name), std::string::npos) << output.err;
    }
    // With no arguments at all the exit code must be exactly 2, not just non-zero.
    EXPECT_EQ(inspect({}).exitCode, 2);
}

// The example job agrees with its measurement files; a changed result disagrees (exit 3), and
// without the measurement files the check cannot run (exit 4).
TEST(Inspect, ChecksAChamberJobAgainstItsMeasurementFiles) {
    namespace fs = std::filesystem;
    // The job is copied into a temporary folder so that its files can be changed without touching
    // the example.
    sonavel::test::TempFolder test;
    const fs::path job = test.path() / "zlecenie";
    fs::copy(fs::path(SONAVEL_SOURCE_DIR) / "examples/reverb-chamber/job", job, fs::copy_options::recursive);
    const QString folder = QString::fromStdString(job.string());

    // 276 is the count of cells checked across both measurement sets while all files are present.
    const Output agreed = inspect({"--check-chamber", folder});
    EXPECT_EQ(agreed.exitCode, 0) << agreed.err;
    EXPECT_EQ(agreed.logLines,
              std::vector<std::string>{"Sprawdzenie wyników: wszystkie sprawdzone komórki "
                                       "(276) zgadzają się z obliczeniem z plików pomiarowych"});

    // The wrong value 1.5 goes into Obliczenia!K49, so the next run must report that cell with the
    // value 1.5 and exit with 3.
    sonavel::writeCells(job / "resultsSheetLudzie.xlsm", {{"Obliczenia", "K49", 1.5}});
    const Output changed = inspect({"--check-chamber", folder});
    EXPECT_EQ(changed.exitCode, 3) << changed.err;
    ASSERT_EQ(changed.logLines.size(), 2u);
    EXPECT_THAT(changed.logLines[0],
                testing::StartsWith("Uwaga: niezgodny wynik: resultsSheetLudzie.xlsm, arkusz \"Obliczenia\", "
                                    "komórka K49 (A oktawy 125 Hz): w arkuszu 1.5, z plików pomiarowych "));

    // K49 is still changed, but the check with people is skipped once daneLudzie.txt is gone. The
    // other 150 cells still agree, so the exit code is 4 rather than 3.
    fs::remove(job / "daneLudzie.txt");
    const Output skipped = inspect({"--check-chamber", folder});
    EXPECT_EQ(skipped.exitCode, 4) << skipped.err;
    EXPECT_EQ(skipped.logLines, (std::vector<std::string>{
                                    "Sprawdzenie wyników z ludźmi pominięto: w folderze " + job.string() +
                                        " brak pliku daneLudzie.txt (zapisuje je etap 1)",
                                    "Sprawdzenie wyników: wszystkie sprawdzone komórki (150) zgadzają się z "
                                    "obliczeniem z plików pomiarowych"}));
}

} // namespace
