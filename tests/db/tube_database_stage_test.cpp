// The impedance tube kind's database step run for real: the sonavel executable as a stage process
// with an answer file on the offscreen platform, the fixture workbooks or the bundled example job,
// and the test server named by DATABASE_URL. The stored rows are checked column by column.
#include "db_test_support.h"
#include "platform/files.h"
#include "support/stage_process.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <gmock/gmock.h>

namespace sonavel {
namespace {

namespace fs = std::filesystem;
using namespace sonavel::testing;
using e2e::answeredEnvironment;
using e2e::ChildProcess;
using e2e::Finished;
using e2e::quoted;
using e2e::tubeStage;
using ::testing::HasSubstr;

// Folders fixed by the build: the binaries with their reports folder, the fixture workbooks and
// the bundled example job.
const fs::path binDir = SONAVEL_BIN_DIR;
const fs::path fixtures = fs::path(SONAVEL_FIXTURES_DIR) / "tube";
const fs::path example = fs::path(SONAVEL_SOURCE_DIR) / "examples" / "impedance-tube";

class TubeDatabaseStage : public DatabaseTest {
protected:
    // Ids 7 and 12 are fixed because the fixture workbooks and the example name these clients by
    // id; the stored rows check producent_id 7 and zleceniodawca_id 12.
    void SetUp() override {
        DatabaseTest::SetUp();
        // The clients the fixture and the example name by id.
        run(*helper, "INSERT INTO zleceniodawcy (id, nazwa, adres) VALUES (7, 'Producent S.A.', 'Łódź'), "
                     "(12, 'Izolbud Sp. z o.o.', 'Kraków')");
    }

    // The answer file stands in for every dialog and the offscreen platform opens no window;
    // finish waits for the child and returns its exit code with captured stdout and stderr.
    Finished stage(const QStringList& arguments, const fs::path& answers) {
        return ChildProcess(arguments, answeredEnvironment(answers, {{"QT_QPA_PLATFORM", "offscreen"}}),
                            {.workingFolder = root_})
            .finish();
    }

    // Ordered by id, so the rows follow the order in which the samples were stored.
    std::vector<TextRow> materials() {
        return helper->select(
            "SELECT nazwa, typ_materialu_id, producent_id, opis_materialu, dlugosc, szerokosc, "
            "wysokosc FROM materialy ORDER BY id");
    }
    // No ORDER BY: the tests comparing the whole result store a single measurement.
    std::vector<TextRow> measurements() {
        return helper->select(
            "SELECT zleceniodawca_id, typ_raportu_id, temperatura_z_probka, wilgotnosc_z_probka, "
            "data_pomiaru, temperatura_bez_probki, pole_powierzchni_probki FROM pomiary");
    }

    // folder_ is declared before root_, so it is constructed first and root_ can take its path.
    test::TempFolder folder_;
    const fs::path root_ = folder_.path();
};

TEST_F(TubeDatabaseStage, StageThreeAloneAsksForBothWorkbooksConfirmsEverySampleAndFilesThem) {
    const fs::path job = root_ / "Zlecenie 9";
    fs::create_directories(job);
    fs::copy_file(fixtures / "results_all_options.xlsm", job / "resultsSheet.xlsm");
    fs::copy_file(fixtures / "export_stage.xls", job / "eksport.xls");
    // lastPath.txt lies beside the build's binaries and may survive from earlier runs, so its
    // presence and bytes are recorded to show that stage 3 leaves it as it was.
    const fs::path lastPath = binDir / "reports" / "impedanceTubeAbs" / "lastPath.txt";
    const bool hadLastPath = fs::exists(lastPath);
    const std::string lastPathBefore = hadLastPath ? readFileBytes(lastPath) : "";

    // No photo chooser: the answer file has none, and any dialog it does not expect fails the stage.
    writeFileAtomic(
        root_ / "answers.json",
        R"([{"dialog": "file", "filter": "*.xlsm", "filterLabel": "Arkusz kalkulacyjny - dane", "start": "", "answer": )" +
            quoted((job / "resultsSheet.xlsm").string()) + R"(},
{"dialog": "file", "filter": "*.xls", "filterLabel": "Arkusz kalkulacyjny - wyniki", "start": "", "answer": )" +
            quoted((job / "eksport.xls").string()) + R"(},
{"dialog": "confirm", "name": "Wełna mineralna ", "thickness": "50", "answer": {"name": "Wełna mineralna", "nameEn": "Mineral wool"}},
{"dialog": "confirm", "name": "Pianka PU ", "thickness": "25", "answer": {"name": "Pianka PU"}},
{"dialog": "confirm", "name": "Filc (szary) #", "thickness": "3", "answer": {}}
])");
    // Stage 3 with an empty folder argument; the workbooks come from the two file answers.
    const Finished outcome = stage(tubeStage(3, {}), root_ / "answers.json");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr(": Wyniki dodano do bazy danych\n"));
    // The database step writes no "raport" folder into the job.
    EXPECT_FALSE(fs::exists(job / "raport"));
    EXPECT_EQ(fs::exists(lastPath), hadLastPath);
    if (hadLastPath) {
        EXPECT_EQ(readFileBytes(lastPath), lastPathBefore);
    }

    // "20.11.26" is read day, month, two-digit year, giving 2026-11-20; the temperature without
    // sample and the sample area stay NULL.
    EXPECT_EQ(measurements(), (std::vector<TextRow>{{"12", "1", "22", "45", "2026-11-20 00:00:00",
                                                     std::nullopt, std::nullopt}}));
    // The workbook's texts arrive as they are, without TeX escaping.
    const std::string description = "Próbki materiałów 50% & więcej";
    // The confirmation answers set the stored names: the trailing blank of "Wełna mineralna " and
    // "Pianka PU " is gone, and the empty answer keeps "Filc (szary) #" as the workbook has it.
    // Every material gets type 3, producer 7, 100.0 by 100.0 and its thickness as height.
    EXPECT_EQ(materials(), (std::vector<TextRow>{
                               {"Wełna mineralna", "3", "7", description, "100.0", "100.0", "50"},
                               {"Pianka PU", "3", "7", description, "100.0", "100.0", "25"},
                               {"Filc (szary) #", "3", "7", description, "100.0", "100.0", "3"},
                           }));
    // Large tube 100-3175 Hz, small tube 1008-12699 Hz, combined 100-12699 Hz (exact thirds).
    EXPECT_EQ(helper->select(
                  "SELECT r.`100_t`, r.`125_t`, r.`800_t`, r.`1000_t`, r.`3150_t`, r.`4000_t`, "
                  "r.`5000_t`, r.pomiar_id = p.id, r.material_id = m.id FROM wyniki_impedancyjna_alpha r "
                  "JOIN materialy m ON m.id = r.material_id JOIN pomiary p ORDER BY r.id"),
              (std::vector<TextRow>{
                  {"0.05", "0.10", "0.48", "0.52", "0.76", std::nullopt, std::nullopt, "1", "1"},
                  {std::nullopt, std::nullopt, std::nullopt, "0.61", "0.89", "0.94", "1.00", "1", "1"},
                  {"0.05", "0.11", "0.63", "0.69", "1.02", "1.08", "1.15", "1", "1"},
              }));
}

// The answers that choose the job's workbooks in stage 3 alone.
std::string workbookAnswers(const fs::path& job) {
    // No label or start keys, and no brackets, so a caller can add more answers to the same list
    // before closing it.
    return R"({"dialog": "file", "filter": "*.xlsm", "answer": )" +
           quoted((job / "resultsSheet.xlsm").string()) +
           R"(}, {"dialog": "file", "filter": "*.xls", "answer": )" + quoted((job / "eksport.xls").string()) +
           "}";
}

// Filed, the measurement date's #N/A would become a date; the stage ends before anything is stored.
TEST_F(TubeDatabaseStage, AFormulaErrorEndsTheStageBeforeAnythingIsStored) {
    const fs::path job = root_ / "Zlecenie 10";
    fs::create_directories(job);
    // The measurement date cell in this fixture holds a #N/A formula error.
    fs::copy_file(fixtures / "results_error_date.xlsm", job / "resultsSheet.xlsm");
    fs::copy_file(fixtures / "export_stage.xls", job / "eksport.xls");
    // Only the workbook answers: the stage must stop while reading, before any confirmation is
    // asked.
    writeFileAtomic(root_ / "answers.json", "[" + workbookAnswers(job) + "]");
    const Finished outcome = stage(tubeStage(3, {}), root_ / "answers.json");
    // Exit code 1, with stderr naming file, sheet, cell and field.
    EXPECT_EQ(outcome.exitCode, 1) << outcome.out;
    EXPECT_THAT(outcome.err, HasSubstr("plik " + (job / "resultsSheet.xlsm").string() +
                                       ", arkusz \"DANE\", komórka B38 (dataPomiaru): komórka zawiera błąd "
                                       "formuły #N/A"));
    // zleceniodawcy is left out because SetUp put rows in it.
    for (const char* table : {"pomiary", "materialy", "wyniki_impedancyjna_alpha"})
        EXPECT_EQ(rowCount(*helper, table), 0u) << table;
}

// Stage 3 run again on a job: the operator is asked, "Nie" being the default, before a second set of
// rows is stored.
TEST_F(TubeDatabaseStage, AMeasurementFiledBeforeIsFiledAgainOnlyWhenTheOperatorSaysSo) {
    const fs::path job = root_ / "Zlecenie 11";
    fs::create_directories(job);
    fs::copy_file(fixtures / "results_all_options.xlsm", job / "resultsSheet.xlsm");
    fs::copy_file(fixtures / "export_stage.xls", job / "eksport.xls");
    // One empty confirmation per fixture sample, each keeping the workbook's name.
    const std::string confirmations =
        R"({"dialog": "confirm", "answer": {}}, {"dialog": "confirm", "answer": {}}, {"dialog": "confirm", "answer": {}})";
    // Each run rewrites answers.json as workbook choices, the three confirmations, then any extra
    // answer; a non-empty extra must begin with a comma, as again() does.
    const auto run = [&](const std::string& more) {
        writeFileAtomic(root_ / "answers.json",
                        "[" + workbookAnswers(job) + ", " + confirmations + more + "]");
        return stage(tubeStage(3, {}), root_ / "answers.json");
    };
    const Finished first = run("");
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    // The first run's measurement id, which both the question and the refusal message quote.
    const std::string stored = *helper->select("SELECT id FROM pomiary").at(0).at(0);
    // The extra yes/no answer a repeat run must ask for, matched by title, default and the full
    // question with the stored id.
    const auto again = [&](bool answer) {
        return R"(, {"dialog": "yesno", "title": "Istnieje", "default": "Nie", "question": "Ten pomiar jest już w bazie (pomiar nr )" +
               stored + R"(). Dodać ponownie?", "answer": )" + (answer ? "true" : "false") + "}";
    };

    // Refused: exit code 0, a message saying which measurement is stored, and still one
    // measurement with three results.
    const Finished refused = run(again(false));
    EXPECT_EQ(refused.exitCode, 0) << refused.out << refused.err;
    EXPECT_THAT(refused.out, HasSubstr(": Pomiar jest już w bazie danych (pomiar nr " + stored +
                                       "); nie dodano go ponownie\n"));
    EXPECT_EQ(rowCount(*helper, "pomiary"), 1u);
    EXPECT_EQ(rowCount(*helper, "wyniki_impedancyjna_alpha"), 3u);

    // Accepted: a second measurement with its own three results, so the totals become 2 and 6.
    const Finished accepted = run(again(true));
    EXPECT_EQ(accepted.exitCode, 0) << accepted.out << accepted.err;
    EXPECT_EQ(rowCount(*helper, "pomiary"), 2u);
    EXPECT_EQ(rowCount(*helper, "wyniki_impedancyjna_alpha"), 6u);
}

TEST_F(TubeDatabaseStage, TheExampleJobAnsweredTakFilesWhatStageTwoConfirmed) {
    const fs::path job = root_ / "LA-101-2026";
    fs::create_directories(job);
    for (const char* name : {"answers-tak.json", "resultsSheet.xlsm", "eksport_rura.xls"})
        fs::copy_file(example / name, job / name);
    // Photos and the reports tree are copied into the temporary folder; stage 2 gets the copied
    // impedanceTubeAbs folder, so it works on a copy and not on the build's own files.
    fs::copy(example / "zdjecia", job / "zdjecia", fs::copy_options::recursive);
    fs::copy(binDir / "reports", root_ / "resources", fs::copy_options::recursive);

    const Finished outcome =
        stage(tubeStage(2, root_ / "resources" / "impedanceTubeAbs"), job / "answers-tak.json");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr(": Wyniki dodano do bazy danych\n"));
    // The filing message comes before the last ": Koniec" line, so the database step runs inside
    // stage 2 before the stage ends.
    EXPECT_LT(outcome.out.find("Wyniki dodano"), outcome.out.rfind(": Koniec\n"));

    // The same measurement row as stage 3 alone.
    EXPECT_EQ(measurements(), (std::vector<TextRow>{{"12", "1", "22", "45", "2026-11-20 00:00:00",
                                                     std::nullopt, std::nullopt}}));
    // The names confirmed in stage 2, and the description with its line feed rather than the "\\"
    // that the TeX files got.
    const std::string description =
        "Trzy próbki materiałów porowatych: wełna mineralna, pianka poliuretanowa i "
        "filc poliestrowy.\nPróbki wycięto z arkuszy dostarczonych przez Zleceniodawcę.";
    // Only name, description and length are compared.
    const auto rows = materials();
    ASSERT_EQ(rows.size(), 3u);
    const char* const names[] = {"Wełna mineralna", "Pianka poliuretanowa", "Filc poliestrowy"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i][0], names[i]);
        EXPECT_EQ(rows[i][3], description);
        EXPECT_EQ(rows[i][4], "100.0");
    }
    // One result row per sample.
    EXPECT_EQ(rowCount(*helper, "wyniki_impedancyjna_alpha"), 3u);
}

} // namespace
} // namespace sonavel
