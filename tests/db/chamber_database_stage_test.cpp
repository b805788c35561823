// The reverberation chamber kind's database step run for real: the sonavel executable as a stage
// process with an answer file on the offscreen platform, the fixture workbooks or the bundled example
// job, and the test server named by DATABASE_URL. The stored rows are checked column by column.
#include "chamber/report_stage.h"
#include "chamber/result_tables.h"
#include "db_test_support.h"
#include "platform/files.h"
#include "support/stage_process.h"
#include "support/temp_folder.h"
#include "workbook/workbook.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <map>
#include <sstream>

namespace sonavel {
namespace {

namespace fs = std::filesystem;
using namespace sonavel::testing;
using e2e::answeredEnvironment;
using e2e::chamberStage;
using e2e::ChildProcess;
using e2e::Finished;
using e2e::quoted;
using ::testing::HasSubstr;
using ::testing::Not;

const fs::path binDir = SONAVEL_BIN_DIR;
const fs::path fixtures = fs::path(SONAVEL_FIXTURES_DIR) / "chamber";
const fs::path example = fs::path(SONAVEL_SOURCE_DIR) / "examples" / "reverb-chamber" / "job";

// The band columns of a result row: the octave columns, then the one-third-octave columns.
const char* const bandColumns =
    "`125_o`, `250_o`, `500_o`, `1000_o`, `2000_o`, `4000_o`, `100_t`, `125_t`, `160_t`, `200_t`, "
    "`250_t`, `315_t`, `400_t`, `500_t`, `630_t`, `800_t`, `1000_t`, `1250_t`, `1600_t`, `2000_t`, "
    "`2500_t`, `3150_t`, `4000_t`, `5000_t`";

// What the band columns of a result row hold for a result table, as the server returns DECIMAL(5,2):
// octave results of rows 1, 4, 7, 10, 13, 16, then the one-third-octave results of rows 0 to 17.
// A data table as text: rows of the texts between blanks.
using DataTable = std::vector<std::vector<std::string>>;

TextRow bandsOf(const DataTable& table) {
    const auto twoDecimals = [](const std::string& text) {
        const auto point = text.find('.');
        return text.size() - point == 2 ? text + "0" : text;
    };
    TextRow bands;
    for (std::size_t row : {1, 4, 7, 10, 13, 16})
        bands.push_back(twoDecimals(table.at(row).at(4)));
    for (const auto& row : table)
        bands.push_back(twoDecimals(row.at(3)));
    return bands;
}

DataTable textTable(const std::string& text) {
    DataTable table;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> row;
        for (std::string field; fields >> field;)
            row.push_back(field);
        table.push_back(row);
    }
    return table;
}

// A data table file as the report stage wrote it.
DataTable dataTable(const fs::path& file) {
    return textTable(readFileBytes(file));
}

TextRow concatenated(TextRow head, const TextRow& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

class ChamberDatabaseStage : public DatabaseTest {
protected:
    // The clients and producers that the workbooks name by id.
    void addClients() {
        run(*helper, "INSERT INTO zleceniodawcy (id, nazwa, adres) VALUES (7, 'Meble Scena S.A.', 'Łódź'), "
                     "(12, 'Teatr Miejski', 'Kraków'), (9, 'Fabryka Foteli Lumen S.A.', 'Bielsko-Biała'), "
                     "(14, 'Kino-Projekt Sp. z o.o.', 'Kraków')");
    }

    Finished stage(const QStringList& arguments, const fs::path& answers,
                   std::map<QString, QString> extra = {}) {
        extra.try_emplace(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return ChildProcess(arguments, answeredEnvironment(answers, std::move(extra)),
                            {.workingFolder = root_})
            .finish();
    }

    std::vector<TextRow> measurements() {
        return helper->select(
            "SELECT zleceniodawca_id, typ_raportu_id, temperatura_z_probka, temperatura_bez_probki, "
            "wilgotnosc_z_probka, wilgotnosc_bez_probki, data_pomiaru, typ_montazu, opis_montazu, "
            "liczba_elementow, pole_powierzchni_probki FROM pomiary");
    }
    std::vector<TextRow> materials() {
        return helper->select("SELECT nazwa, typ_materialu_id, producent_id, opis_materialu, dlugosc, "
                              "szerokosc, wysokosc FROM materialy ORDER BY id");
    }
    // Each alpha result row: its links to the one measurement and to the material named, the ratings,
    // the people flag and the band columns.
    std::vector<TextRow> alphaRows(const std::string& material) {
        return helper->select(
            "SELECT r.pomiar_id = p.id, m.nazwa = ?, k.klasa_pochlaniania, e.klasa_ekranu, r.alpha_w, "
            "r.alpha_w_ksztalt, r.dl_alpha, r.fotele_z_ludzmi, " +
                std::string(bandColumns) +
                " FROM wyniki_poglosowa_alpha r JOIN pomiary p JOIN materialy m ON m.id = r.material_id "
                "LEFT JOIN klasy_pochlaniania k ON k.id = r.klasa_pochlaniania_id "
                "LEFT JOIN klasy_ekranow e ON e.id = r.klasa_ekranu_id ORDER BY r.id",
            {material});
    }
    std::vector<TextRow> areaRows(const std::string& material) {
        return helper->select("SELECT r.pomiar_id = p.id, m.nazwa = ?, r.fotele_z_ludzmi, " +
                                  std::string(bandColumns) +
                                  " FROM wyniki_poglosowa_a r JOIN pomiary p JOIN materialy m ON m.id = "
                                  "r.material_id ORDER BY r.id",
                              {material});
    }

    test::TempFolder folder_;
    const fs::path root_ = folder_.path();
};

// Stage 3 on its own asks for the workbook alone (no start folder, no photo), reads its results itself
// and files them with the material the operator chooses.
TEST_F(ChamberDatabaseStage, StageThreeAloneFilesTheWorkbookWithTheChosenMaterial) {
    const std::string name = "Fotel Aria 100% & więcej";
    const std::string description = "Fotele z siedziskiem i oparciem z pianki PU,\nobicie tkaniną wełnianą.";
    const TextRow measurement{"12",
                              "2",
                              "20.9",
                              "20.4",
                              "46.1",
                              "44.2",
                              "2026-10-14 00:00:00",
                              "Fotele ustawione na podłodze komory",
                              "Dwa rzędy po cztery fotele; boki bloku osłonięte.",
                              "8.0",
                              "5"};
    const TextRow newMaterial{name, "4", "7", description, "2.5", "2.0", "2.0"};
    const TextRow existingMaterial{"Fotel Aria (2019)", "6", "7", "starszy model", "0.55", "0.9", "1.0"};
    const Workbook all = openWorkbook(fixtures / "results_all.xlsm");
    const Workbook people = openWorkbook(fixtures / "people.xlsm");
    const Workbook alphaEn = openWorkbook(fixtures / "results_alpha_en.xlsm");
    const auto coefficient = [](const Workbook& book) {
        return bandsOf(textTable(bandTableText(readBandTable(book, BandQuantity::AbsorptionCoefficient))));
    };
    const auto area = [](const Workbook& book) {
        return bandsOf(textTable(bandTableText(readBandTable(book, BandQuantity::AbsorptionArea))));
    };

    struct Case {
        const char* what;
        const char* results;
        const char* people; // copied as resultsSheetLudzie.xlsm when given
        const char* entry;  // the answer to the entry choice
        std::vector<TextRow> materials;
        std::string linked; // the name of the material the results link to
        std::vector<TextRow> alpha;
        std::vector<TextRow> area;
    };
    const Case cases[] = {
        // Seats measured also occupied, every result and DLα: two rows of each kind, people flag 0 and 1.
        {"a new material, every result with people",
         "results_all.xlsm",
         "people.xlsm",
         R"("new")",
         {existingMaterial, newMaterial},
         name,
         {concatenated({"1", "1", "B", "A3", "0.85", "H", "8.0", "0"}, coefficient(all)),
          concatenated({"1", "1", "B", "A3", "0.85", "H", "8.0", "1"}, coefficient(people))},
         {concatenated({"1", "1", "0"}, area(all)), concatenated({"1", "1", "1"}, area(people))}},
        // Only the English coefficient sheet: its result is filed all the same, without the DLα rating
        // and with the people flag left to its default.
        {"an existing material, only raportAlphaEN",
         "results_alpha_en.xlsm",
         nullptr,
         R"({"existing": 0})",
         {existingMaterial},
         existingMaterial[0].value(),
         {concatenated({"1", "1", "B", std::nullopt, "0.85", "H", std::nullopt, "0"}, coefficient(alphaEn))},
         {}},
        {"no card asked for",
         "results_no_flags.xlsm",
         nullptr,
         R"("new")",
         {existingMaterial, newMaterial},
         name,
         {},
         {}},
    };
    const fs::path lastPath = binDir / "reports" / "reverbChamberAbs" / "lastPath.txt";
    const bool hadLastPath = fs::exists(lastPath);
    const std::string lastPathBefore = hadLastPath ? readFileBytes(lastPath) : "";
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        emptyDataTables(*helper);
        addClients();
        run(*helper,
            "INSERT INTO materialy (nazwa, typ_materialu_id, producent_id, opis_materialu, dlugosc, "
            "szerokosc, wysokosc) VALUES ('Fotel Aria (2019)', 6, 7, 'starszy model', '0.55', '0.9', "
            "'1.0')");
        const fs::path job = root_ / ("Zlecenie " + std::to_string(++index) + " #ł");
        fs::create_directories(job);
        fs::copy_file(fixtures / c.results, job / "resultsSheet.xlsm");
        if (c.people)
            fs::copy_file(fixtures / c.people, job / "resultsSheetLudzie.xlsm");
        // No photo chooser: the answer file has none, and any dialog it does not expect fails the stage.
        writeFileAtomic(
            root_ / "answers.json",
            R"([{"dialog": "file", "filter": "*.xlsm", "filterLabel": "Arkusz kalkulacyjny", "start": "", "answer": )" +
                quoted((job / "resultsSheet.xlsm").string()) + R"(},
{"dialog": "entry", "answer": )" +
                c.entry + "}]");
        const Finished outcome = stage(chamberStage(3, {}), root_ / "answers.json");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
        EXPECT_THAT(outcome.out, HasSubstr(": Wyniki dodano do bazy danych\n"));
        EXPECT_FALSE(fs::exists(job / "raport"));

        // The workbook's texts arrive as they are, without TeX escaping.
        EXPECT_EQ(measurements(), std::vector<TextRow>{measurement});
        EXPECT_EQ(materials(), c.materials);
        EXPECT_EQ(alphaRows(c.linked), c.alpha);
        EXPECT_EQ(areaRows(c.linked), c.area);
    }
    EXPECT_EQ(fs::exists(lastPath), hadLastPath);
    if (hadLastPath) {
        EXPECT_EQ(readFileBytes(lastPath), lastPathBefore);
    }
}

// "Tak" at the end of stage 2 files what stage 2 chose and read: no chooser opens again, and the
// result tables are those the cards show (the people workbook is gone by then, so they cannot have
// been read again), while the texts are read again without TeX escaping.
TEST_F(ChamberDatabaseStage, TheExampleJobAnsweredTakFilesWhatStageTwoRead) {
    addClients();
    const fs::path job = root_ / "LA-214-2026";
    fs::copy(example, job, fs::copy_options::recursive);
    fs::copy(binDir / "reports", root_ / "resources", fs::copy_options::recursive);
    const auto wrapper =
        e2e::engineWrapper(root_ / "bin", "case \"$*\" in *mainReport.tex) rm -f '" +
                                              (job / "resultsSheetLudzie.xlsm").string() + "';; esac");
    ASSERT_FALSE(HasFailure());

    const Finished outcome =
        stage(chamberStage(2, root_ / "resources/reverbChamberAbs"), job / "answers-tak.json", wrapper);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    ASSERT_FALSE(fs::exists(job / "resultsSheetLudzie.xlsm"));
    EXPECT_THAT(outcome.out, HasSubstr(": Wyniki dodano do bazy danych\n"));
    EXPECT_LT(outcome.out.find("Wyniki dodano"), outcome.out.rfind(": Koniec\n"));

    EXPECT_EQ(measurements(),
              (std::vector<TextRow>{{"14", "2", "20.9", "20.775", "44.35", "44.925", "2026-10-06 00:00:00",
                                     "Fotele na podłodze komory, w układzie widowni",
                                     "Szesnaście foteli ustawiono w czterech rzędach po "
                                     "cztery, w rozstawie rzędów 0,90 m, na środku podłogi "
                                     "komory; boki zestawu osłonięto ekranami o wysokości "
                                     "oparć. W pomiarze z ludźmi na fotelach siedziało 16 "
                                     "osób w ubraniach codziennych.",
                                     "16.0", "7.92"}}));
    const std::string name = "Fotel kinowy LUMEN 2";
    EXPECT_EQ(materials(), (std::vector<TextRow>{
                               {name, "5", "9",
                                "Fotel z uchylnym siedziskiem; siedzisko i oparcie z pianki poliuretanowej o "
                                "gęstości 35 kg/m³, obicie tkaniną poliestrową, podłokietniki z tworzywa, "
                                "spód siedziska z perforowanej płyty.",
                                "3.6", "2.2", "2.2"}}));
    // Without the DLα option neither the rating nor its class is filed; no shape indicator was given.
    const fs::path report = job / "raport";
    EXPECT_EQ(alphaRows(name),
              (std::vector<TextRow>{concatenated({"1", "1", "B", std::nullopt, "0.85", "", std::nullopt, "0"},
                                                 bandsOf(dataTable(report / "dataAlpha.csv"))),
                                    concatenated({"1", "1", "B", std::nullopt, "0.85", "", std::nullopt, "1"},
                                                 bandsOf(dataTable(report / "dataAlphaLudzie.csv")))}));
    EXPECT_EQ(areaRows(name),
              (std::vector<TextRow>{
                  concatenated({"1", "1", "0"}, bandsOf(dataTable(report / "dataA.csv"))),
                  concatenated({"1", "1", "1"}, bandsOf(dataTable(report / "dataALudzie.csv")))}));
}

// At the end of stage 2 the step works on the workbook the generator holds. A database error ends it
// with nothing stored and is shown in a message box as well, for runs with windows.
TEST_F(ChamberDatabaseStage, ADatabaseErrorIsShownAndStoresNothing) {
    // The workbook names client 12 and producer 7, which the emptied tables lack.
    reverberation_chamber_mappings tables = defaultReverberationChamberMappings();
    ReverberationChamberReportGenerator generator(tables, "");
    generator.filename_csv = (fixtures / "results_alpha_en.xlsm").string();
    answers->entryAnswer = {EntryChoice::Kind::New, 0};
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(generator.add_results_do_db(), std::exception);
    EXPECT_THAT(::testing::internal::GetCapturedStdout(), Not(HasSubstr("Wyniki dodano")));
    EXPECT_EQ(answers->entryCalls, 1);
    EXPECT_THAT(answers->entryNew, HasSubstr("Fotel Aria 100% & więcej"));
    ASSERT_EQ(answers->errorsShown.size(), 1u);
    EXPECT_THAT(answers->errorsShown[0], HasSubstr("Baza danych: Nie zapisano pomiaru w bazie danych."));
    for (const char* table : {"pomiary", "materialy", "wyniki_poglosowa_alpha", "wyniki_poglosowa_a"})
        EXPECT_EQ(rowCount(*helper, table), 0u) << table;
}

// A formula error in a value the database step files ends the stage before anything is stored: filed,
// #N/A in αw would be an αw of 42.
TEST_F(ChamberDatabaseStage, AFormulaErrorEndsTheStageBeforeAnythingIsStored) {
    addClients();
    const std::pair<const char*, const char*> cases[] = {
        {"results_error_alpha_w.xlsm",
         "\"Obl_wskaźnika\", komórka G4 (αw, alphaW): komórka zawiera błąd formuły #N/A"},
        {"results_error_class.xlsm",
         "\"Obl_wskaźnika\", komórka G11 (klasaPochlaniania): komórka zawiera błąd formuły #VALUE!"},
        {"results_error_indicators.xlsm",
         "\"Obl_wskaźnika\", komórka H4 (alphaWParams): komórka zawiera błąd formuły #NAME?"},
        {"results_error_climate.xlsm", "\"Obliczenia\", komórka C83 (temperatura powietrza w pustej komorze, "
                                       "temperaturaPowietrzaPusta): komórka zawiera błąd formuły #REF!"},
    };
    for (const auto& [results, cause] : cases) {
        SCOPED_TRACE(results);
        const fs::path workbook = root_ / results;
        fs::copy_file(fixtures / results, workbook);
        writeFileAtomic(root_ / "answers.json", R"([{"dialog": "file", "filter": "*.xlsm", "answer": )" +
                                                    quoted(workbook.string()) + "}]");
        const Finished outcome = stage(chamberStage(3, {}), root_ / "answers.json");
        EXPECT_EQ(outcome.exitCode, 1) << outcome.out;
        EXPECT_THAT(outcome.err, HasSubstr("plik " + workbook.string() + ", arkusz " + cause));
        for (const char* table : {"pomiary", "materialy", "wyniki_poglosowa_alpha", "wyniki_poglosowa_a"})
            EXPECT_EQ(rowCount(*helper, table), 0u) << table;
    }
}

// Stage 3 run again on a job: the operator is asked, "Nie" being the default, before anything is stored
// a second time.
TEST_F(ChamberDatabaseStage, AMeasurementFiledBeforeIsFiledAgainOnlyWhenTheOperatorSaysSo) {
    addClients();
    const fs::path workbook = root_ / "resultsSheet.xlsm";
    fs::copy_file(fixtures / "results_alpha_en.xlsm", workbook);
    const std::string chooser =
        R"({"dialog": "file", "filter": "*.xlsm", "answer": )" + quoted(workbook.string()) + "}";
    const std::string newMaterial = R"({"dialog": "entry", "answer": "new"})";
    const auto run = [&](const std::string& answers) {
        writeFileAtomic(root_ / "answers.json", "[" + answers + "]");
        return stage(chamberStage(3, {}), root_ / "answers.json");
    };
    const Finished first = run(chooser + ", " + newMaterial);
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    const std::string stored = *helper->select("SELECT id FROM pomiary").at(0).at(0);
    const auto again = [&](bool answer) {
        return R"({"dialog": "yesno", "title": "Istnieje", "default": "Nie", "question": "Ten pomiar jest już w bazie (pomiar nr )" +
               stored + R"(). Dodać ponownie?", "answer": )" + (answer ? "true" : "false") + "}";
    };

    const Finished refused = run(chooser + ", " + again(false));
    EXPECT_EQ(refused.exitCode, 0) << refused.out << refused.err;
    EXPECT_THAT(refused.out, HasSubstr(": Pomiar jest już w bazie danych (pomiar nr " + stored +
                                       "); nie dodano go ponownie\n"));
    EXPECT_THAT(refused.out, Not(HasSubstr("Wyniki dodano")));
    EXPECT_EQ(rowCount(*helper, "pomiary"), 1u);
    EXPECT_EQ(rowCount(*helper, "wyniki_poglosowa_alpha"), 1u);

    const Finished accepted = run(chooser + ", " + again(true) + ", " + newMaterial);
    EXPECT_EQ(accepted.exitCode, 0) << accepted.out << accepted.err;
    EXPECT_THAT(accepted.out, HasSubstr(": Wyniki dodano do bazy danych\n"));
    EXPECT_EQ(rowCount(*helper, "pomiary"), 2u);
    EXPECT_EQ(rowCount(*helper, "wyniki_poglosowa_alpha"), 2u);
}

} // namespace
} // namespace sonavel
