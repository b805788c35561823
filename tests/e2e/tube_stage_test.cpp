// Stage processes of the impedance tube kind run for real: the sonavel executable with an answer
// file on the offscreen platform, the fixture workbooks, and real lualatex runs for the cards and
// the main report. Each test works in a fresh copy of the resource folders, so lastPath.txt and
// the TeX folder of the build stay untouched.

#include "core/text_rules.h"
#include "platform/files.h"
#include "support/pdf_tools.h"
#include "support/stage_process.h"

#include <algorithm>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sonavel::readFileBytes;
using sonavel::writeFileAtomic;
using sonavel::e2e::answeredEnvironment;
using sonavel::e2e::ChildProcess;
using sonavel::e2e::Finished;
using sonavel::e2e::headlessEnvironment;
using sonavel::e2e::pdfLayoutText;
using sonavel::e2e::quoted;
using sonavel::e2e::tubeStage;
using testing::HasSubstr;
using testing::Not;

// Unused by the tests below; the stage executable is reached through tubeStage and its resource
// folder instead.
const fs::path binDir = SONAVEL_BIN_DIR;
// Fixture workbooks and tube exports; job() copies one of each into every job folder under the
// names the program looks for.
const fs::path fixtures = fs::path(SONAVEL_FIXTURES_DIR) / "tube";
// Example photos chosen by the answer files; their absolute paths reach figures.tex, so the
// expected TeX is built from this same path.
const fs::path photos = fs::path(SONAVEL_SOURCE_DIR) / "examples" / "impedance-tube" / "zdjecia";

// The answer is pasted in raw, so callers pass either a quoted path or "null" for a cancelled
// chooser; for example fileAnswer("*.xls", "null") gives {"dialog": "file", "filter": "*.xls",
// "answer": null}. The pattern is not escaped and must hold no quote.
std::string fileAnswer(const std::string& pattern, const std::string& answer) {
    return R"({"dialog": "file", "filter": ")" + pattern + R"(", "answer": )" + answer + "}";
}

class TubeStage : public testing::Test {
protected:
    // resources_ is both the folder handed to tubeStage and the one lastPath() reads.
    void SetUp() override { resources_ = sonavel::e2e::copyAllResources(root_ / "app", "impedanceTubeAbs"); }

    // A job folder holding the results workbook and the tube export under their usual names.
    fs::path job(const std::string& name, const std::string& results, const std::string& exportFile) {
        // Every job folder sits directly under root_, beside answers.json and app.
        const fs::path folder = root_ / name;
        fs::create_directories(folder);
        // copy_file with default options throws when the target exists, so job names must differ
        // within a test; the error-case loop numbers its folders for this.
        fs::copy_file(fixtures / results, folder / "resultsSheet.xlsm");
        fs::copy_file(fixtures / exportFile, folder / "eksport.xls");
        return folder;
    }

    // Every call writes the same root_/answers.json, so successive stages in one test each run on
    // their own list only; the child runs offscreen with root_ as working folder and is waited
    // for.
    Finished stage(int number, const std::vector<std::string>& answers) {
        std::string list = "[\n";
        // The last element gets no comma, as JSON forbids a trailing one: two answers A and B give
        // "[\nA,\nB\n]\n".
        for (std::size_t i = 0; i < answers.size(); ++i)
            list += answers[i] + (i + 1 < answers.size() ? ",\n" : "\n");
        writeFileAtomic(root_ / "answers.json", list + "]\n");
        return ChildProcess(tubeStage(number, resources_),
                            answeredEnvironment(root_ / "answers.json", {{"QT_QPA_PLATFORM", "offscreen"}}),
                            {.workingFolder = root_})
            .finish();
    }

    // The stage records the chosen job folder here; tests compare it with folder.string().
    std::string lastPath() const { return readFileBytes(resources_ / "lastPath.txt"); }

    sonavel::test::TempFolder folder_;
    // Initialised from folder_, which must stay declared above root_ so it is constructed first.
    const fs::path root_ = folder_.path();
    fs::path resources_;
};

// A quoted JSON string of the photo's path, ready to sit inside a "files" answer array.
std::string photo(const char* name) {
    return quoted((photos / name).string());
}

// The first photo chooser takes two photos, so three samples come from two choosers; the first
// confirmation edits the name and adds an English one, the other two are closed (null), and the
// database question is answered "no".
TEST_F(TubeStage, ReportWithEveryOptionTypesetsCardsChaptersAndBothMainReports) {
    const fs::path folder = job("Zlecenie 12", "results_all_options.xlsm", "export_stage.xls");
    const Finished outcome = stage(
        2,
        {
            fileAnswer("*.xlsm", quoted((folder / "resultsSheet.xlsm").string())),
            fileAnswer("*.xls", quoted((folder / "eksport.xls").string())),
            R"({"dialog": "files", "title": "Zdjecie próbki:Wełna mineralna 50", "answer": [)" +
                photo("zdjęcie wełna.jpg") + ", " + photo("zdjęcie pianka.jpg") + "]}",
            R"({"dialog": "files", "title": "Zdjecie próbki:Filc (szary) #3", "answer": [)" +
                photo("zdjęcie filc.jpg") + "]}",
            R"({"dialog": "confirm", "name": "Wełna mineralna ", "answer": {"name": "Wełna mineralna", "nameEn": "Mineral wool"}})",
            R"({"dialog": "confirm", "answer": null})",
            R"({"dialog": "confirm", "answer": null})",
            R"({"dialog": "yesno", "answer": false})",
        });
    // ASSERT so the file checks below never run on a failed stage; both streams are printed.
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_EQ(lastPath(), folder.string());

    const fs::path report = folder / "raport";
    // Three samples in two languages: six card PDFs.
    for (const char* basename : {"Wełna mineralna 50", "Pianka PU 25", "Filc (szary) #3"})
        for (const char* language : {"PL", "EN"})
            EXPECT_TRUE(fs::exists(report / ("reportCard" + std::string(basename) + language + ".pdf")))
                << basename << language;
    EXPECT_TRUE(fs::exists(report / "Zlecenie 12.pdf"));
    EXPECT_TRUE(fs::exists(report / "Zlecenie 12EN.pdf"));
    // The report folder keeps no TeX by-products of the lualatex runs.
    for (const auto& entry : fs::directory_iterator(report))
        for (const char* byProduct : {".aux", ".log", ".out", ".toc"})
            EXPECT_FALSE(entry.path().filename().string().ends_with(byProduct)) << entry.path();

    // The last sample's table remains: 22 "Combined" bands, and no impedance columns for it.
    const std::string table = readFileBytes(report / "reportCardData.csv");
    // One newline per band row: 22 rows, starting at 100 Hz.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 22);
    EXPECT_THAT(table, testing::StartsWith("100 0.05\n"));

    // The chapters name the cards and carry the photos and typed texts in their literal TeX form.
    EXPECT_EQ(readFileBytes(report / "04.KartyRaportowe.tex"),
              "\\kartaRaportowa{\\sonavelLiteral{reportCardWełna mineralna 50PL.pdf}}\n\n"
              "\\kartaRaportowa{\\sonavelLiteral{reportCardWełna mineralna 50EN.pdf}}\n\n"
              "\\kartaRaportowa{\\sonavelLiteral{reportCardPianka PU 25PL.pdf}}\n\n"
              "\\kartaRaportowa{\\sonavelLiteral{reportCardPianka PU 25EN.pdf}}\n\n"
              "\\kartaRaportowa{\\sonavelLiteral{reportCardFilc (szary) =233PL.pdf}}\n\n"
              "\\kartaRaportowa{\\sonavelLiteral{reportCardFilc (szary) =233EN.pdf}}\n\n");
    // Built with the program's own texLiteral, so the expectation follows its escaping of the path
    // instead of repeating it.
    const auto photoLiteral = [](const char* name) { return sonavel::texLiteral((photos / name).string()); };
    // Two photos per row: after the second one the spacing and a new \noindent start the third
    // photo's row; the foam's name keeps its trailing space from the workbook, while the wool
    // shows the confirmed name.
    EXPECT_EQ(readFileBytes(report / "figures.tex"),
              "\\noindent \n"
              "\\fotografia{" +
                  photoLiteral("zdjęcie wełna.jpg") +
                  "}{1}{\\sonavelLiteral{Wełna mineralna}}{\\sonavelLiteral{50}}\n"
                  "\\fotografia{" +
                  photoLiteral("zdjęcie pianka.jpg") +
                  "}{2}{\\sonavelLiteral{Pianka PU }}{\\sonavelLiteral{25}}\n"
                  "\n \\vspace{2em} \n"
                  "\\noindent \n"
                  "\\fotografia{" +
                  photoLiteral("zdjęcie filc.jpg") +
                  "}{3}{\\sonavelLiteral{Filc (szary) =23}}{\\sonavelLiteral{3}}\n");

    // The settings of the last card: shortened temperature, humidity in percent, the English name
    // kept from the proposal, and the card type left by the samples before it.
    const std::string card = readFileBytes(report / "reportCardConfig.tex");
    // Each setting is checked as a substring of the last card's file, so the order of the defs is
    // free.
    for (const char* line :
         {"\\def \\temperatura{22}", "\\def \\wilgotnosc{45}", "\\def \\nazwaUstroju{Filc (szary) #}",
          "\\def \\reportLang{english}", "\\def \\tubeSize{Combined}", "\\def \\xTickNo{21}",
          "\\def \\reportType{alpha_imp_tube}", "\\def \\gruboscProbki{3}"})
        EXPECT_THAT(card, HasSubstr(line));

    // Text taken from the English wool card must show the English name given in the first
    // confirmation, and both climate values with their units.
    const std::string english = pdfLayoutText(report / "reportCardWełna mineralna 50EN.pdf");
    EXPECT_THAT(english, HasSubstr("Mineral wool"));
    EXPECT_THAT(english, HasSubstr("22 °C"));
    EXPECT_THAT(english, HasSubstr("45 %"));
    EXPECT_THAT(pdfLayoutText(report / "reportCardWełna mineralna 50PL.pdf"), HasSubstr("Wełna mineralna"));
    // The normal end is logged on stdout.
    EXPECT_THAT(outcome.out, HasSubstr("Koniec"));
}

// The workbook without options yields no cards, yet the chapter, the photos and the data table are
// still written.
TEST_F(TubeStage, WithoutOptionsNoCardIsMadeButTablesAndPhotosAre) {
    const fs::path folder = job("Bez kart", "results_no_options.xlsm", "export_no_impedance.xls");
    const Finished outcome =
        stage(2, {
                     fileAnswer("*.xlsm", quoted((folder / "resultsSheet.xlsm").string())),
                     fileAnswer("*.xls", quoted((folder / "eksport.xls").string())),
                     R"({"dialog": "files", "answer": [)" + photo("zdjęcie filc.jpg") + ", " +
                         photo("zdjęcie pianka.jpg") + "]}",
                     R"({"dialog": "confirm", "answer": null})",
                     R"({"dialog": "confirm", "answer": null})",
                     R"({"dialog": "yesno", "answer": false})",
                 });
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    const fs::path report = folder / "raport";
    // The cards chapter exists but is empty.
    EXPECT_EQ(readFileBytes(report / "04.KartyRaportowe.tex"), "");
    EXPECT_THAT(readFileBytes(report / "figures.tex"),
                HasSubstr("{2}{\\sonavelLiteral{Filc}}{\\sonavelLiteral{20}}"));
    // The second sample is "Small": its 12 bands from the 11th data row, without impedance columns.
    const std::string table = readFileBytes(report / "reportCardData.csv");
    // Rows begin at 1008 Hz, 12 in all, counted by newlines.
    EXPECT_THAT(table, testing::StartsWith("1008 0.50\n1270 0.54\n"));
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 12);
    EXPECT_TRUE(fs::exists(report / "Bez kart.pdf"));
    // Without options no English main report is made.
    EXPECT_FALSE(fs::exists(report / "Bez kartEN.pdf"));
    for (const auto& entry : fs::directory_iterator(report))
        EXPECT_FALSE(entry.path().filename().string().starts_with("reportCard") &&
                     entry.path().extension() == ".pdf")
            << entry.path();
    // The log never announces a card.
    EXPECT_THAT(outcome.out, Not(HasSubstr("Generowanie karty pomiarowej")));
}

TEST_F(TubeStage, CancelsAndTheEmDashEndTheStageWithTheirLogLines) {
    const fs::path folder = job("Zlecenie — 7", "results_all_options.xlsm", "export_stage.xls");
    const std::string results = fileAnswer("*.xlsm", quoted((folder / "resultsSheet.xlsm").string()));
    const std::string exportFile = fileAnswer("*.xls", quoted((folder / "eksport.xls").string()));

    // Only the cancelled results chooser is answered; the stage still ends with status 0, and
    // lastPath.txt is not written.
    Finished outcome = stage(2, {fileAnswer("*.xlsm", "null")});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr(": Nie wybrano pliku, kończę pracę\n"));
    EXPECT_FALSE(fs::exists(resources_ / "lastPath.txt"));

    // Once the results workbook is chosen, its folder is recorded even though the export chooser
    // is then cancelled.
    outcome = stage(2, {results, fileAnswer("*.xls", "null")});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr(": Nie wybrano pliku, kończę pracę\n"));
    EXPECT_EQ(lastPath(), folder.string());

    // Removed so the next check proves that this run wrote the path again.
    fs::remove(resources_ / "lastPath.txt");
    // The folder name holds an em dash: the stage refuses it with status 0 and two log lines.
    outcome = stage(2, {results, exportFile});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr(": Sorry, w ścieżce znajduje się znak \"—\" - nie umiem sobie z nim "
                                       "poradzić :(\n"));
    EXPECT_THAT(outcome.out, HasSubstr(": Proszę zmień lokalizację plików\n"));
    EXPECT_EQ(lastPath(), folder.string());
    // The path check comes before the report folder is made.
    EXPECT_FALSE(fs::exists(folder / "raport"));
}

// Unlike a cancelled file chooser, a cancelled photo chooser ends without the "kończę" line.
TEST_F(TubeStage, CancelledPhotoChooserEndsQuietlyAfterTheReportFolder) {
    const fs::path folder = job("Zlecenie 8", "results_all_options.xlsm", "export_stage.xls");
    const Finished outcome =
        stage(2, {
                     fileAnswer("*.xlsm", quoted((folder / "resultsSheet.xlsm").string())),
                     fileAnswer("*.xls", quoted((folder / "eksport.xls").string())),
                     R"({"dialog": "files", "answer": null})",
                 });
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_THAT(outcome.err, Not(HasSubstr("Błąd")));
    EXPECT_THAT(outcome.out, Not(HasSubstr("kończę")));
    // is_empty throws on a missing path, so this also requires the report folder to have been
    // made.
    EXPECT_TRUE(fs::is_empty(folder / "raport"));
}

TEST_F(TubeStage, UnreadableInputsEndTheStageWithAnErrorNamingFileAndPlace) {
    struct Case {
        std::string results, exportFile;
        std::vector<std::string> mentions;
    };
    const Case cases[] = {
        {"results_no_dane.xlsm", "export_stage.xls", {"resultsSheet.xlsm", "DANE"}},
        {"results_all_options.xlsm", "not_a_workbook.xls", {"eksport.xls"}},
        {"results_all_options.xlsm", "export_no_absorption.xls", {"eksport.xls", "Absorption Coefficient"}},
        {"results_all_options.xlsm",
         "export_humidity_text.xls",
         {"eksport.xls", "Project Setup", "B25", "Wilgotność"}},
    };
    // Numbers the job folders, since job() cannot reuse a name.
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exportFile + " " + c.results);
        const fs::path folder = job("Błąd " + std::to_string(++index), c.results, c.exportFile);
        // The same felt photo is chosen three times, followed by three closed confirmations.
        std::vector<std::string> answers{
            fileAnswer("*.xlsm", quoted((folder / "resultsSheet.xlsm").string())),
            fileAnswer("*.xls", quoted((folder / "eksport.xls").string())),
            R"({"dialog": "files", "answer": [)" + photo("zdjęcie filc.jpg") + ", " +
                photo("zdjęcie filc.jpg") + ", " + photo("zdjęcie filc.jpg") + "]}",
        };
        for (int i = 0; i < 3; ++i)
            answers.push_back(R"({"dialog": "confirm", "answer": null})");
        const Finished outcome = stage(2, answers);
        // Each bad input must end with a non-zero status and an error naming the file and, where
        // given, sheet, cell and field.
        EXPECT_NE(outcome.exitCode, 0);
        for (const auto& mention : c.mentions)
            EXPECT_THAT(outcome.err, HasSubstr(mention));
        // No definitions.tex: the error came before any report file was written.
        EXPECT_FALSE(fs::exists(folder / "raport" / "definitions.tex"));
    }
}

// Filing itself runs against a database in the db tests; a cancelled chooser ends stage 3 before
// the database is reached.
TEST_F(TubeStage, DatabaseStageEndsQuietlyWhenAChooserIsCancelled) {
    const fs::path folder = job("Zlecenie 9", "results_all_options.xlsm", "export_stage.xls");
    // Stage 3 answers carry an empty "start" field.
    const std::string results = R"({"dialog": "file", "filter": "*.xlsm", "start": "", "answer": )" +
                                quoted((folder / "resultsSheet.xlsm").string()) + "}";
    // First the results chooser is cancelled, then the results workbook is chosen and the export
    // chooser cancelled.
    for (const auto& answers :
         {std::vector<std::string>{R"({"dialog": "file", "filter": "*.xlsm", "start": "", "answer": null})"},
          std::vector<std::string>{
              results, R"({"dialog": "file", "filter": "*.xls", "start": "", "answer": null})"}}) {
        const Finished outcome = stage(3, answers);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_THAT(outcome.out, HasSubstr(": Nie wybrano pliku, kończę pracę\n"));
        EXPECT_THAT(outcome.err, Not(HasSubstr("Błąd")));
        // Unlike stage 2 above, stage 3 leaves no lastPath.txt even after the workbook was chosen.
        EXPECT_FALSE(fs::exists(resources_ / "lastPath.txt"));
        // Stage 3 never makes a report folder before both files are chosen.
        EXPECT_FALSE(fs::exists(folder / "raport"));
    }
}

} // namespace
