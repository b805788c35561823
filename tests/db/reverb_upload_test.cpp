// The chamber kind's upload against the test server, with the kind's own mapping tables filled as
// the workbook would fill them and result tables shaped as the report generator reads them.
#include "chamber/mapping_tables.h"
#include "chamber/result_tables.h"
#include "chamber/upload.h"
#include "db/connector.h"
#include "db/database_error.h"
#include "db/record_fills.h"
#include "db_test_support.h"

#include <gmock/gmock.h>

namespace sonavel {
namespace {

using namespace sonavel::testing;
using ::testing::HasSubstr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// Octave columns, in the order bandSelect lists them and expectedBands fills them.
const char* const octaveColumns[] = {"125_o", "250_o", "500_o", "1000_o", "2000_o", "4000_o"};
// The 18 third-octave columns, one per row of a BandTable.
const char* const thirdColumns[] = {"100_t",  "125_t",  "160_t",  "200_t",  "250_t",  "315_t",
                                    "400_t",  "500_t",  "630_t",  "800_t",  "1000_t", "1250_t",
                                    "1600_t", "2000_t", "2500_t", "3150_t", "4000_t", "5000_t"};

// A band table whose results `base` keeps apart from the other tables: the alpha results 0.10,
// 0.11, … and their octaves 0.50, 0.51, …; the area results 10.5, 11.5, … and their octaves 50.1, ….
BandTable resultTable(int base, bool area) {
    // Worked example for base 10: as an alpha table, row 0 gets band 0.10 and octave 0.50 (10 + 40
    // = 50, divided by 100); as an area table it gets 10.5 and 50.1. Bases 10 and 30 for alpha and
    // 10 and 50 for area keep every table's values distinct, so a row copied from the wrong table
    // shows up.
    BandTable table{area ? BandQuantity::AbsorptionArea : BandQuantity::AbsorptionCoefficient};
    for (std::size_t row = 0; row < 18; ++row) {
        const double third = static_cast<double>(base) + static_cast<double>(row);
        const double octave = third + 40;
        table.frequency[row] = acoustics::nominalFrequencies[row];
        table.band[row] = area ? third + 0.5 : third / 100;
        table.octave[row] = area ? octave + 0.1 : octave / 100;
    }
    return table;
}

// The band columns a result row should hold, as the server returns DECIMAL(…,2) values of the
// results as the cards print them.
std::vector<std::optional<std::string>> expectedBands(const BandTable& table) {
    std::vector<std::optional<std::string>> bands;
    // The printed text with a zero appended where it has one decimal ("10.5" is stored as 10.50).
    const auto asStored = [&](double value) {
        // "10.5" has length 4 with its point at index 2, leaving 2 characters from the point, so
        // it becomes "10.50". "0.10" gives 3 and is left as is.
        const std::string text = printfFixed(value, resultDecimals(table.quantity));
        return text.size() - text.find('.') == 2 ? text + "0" : text;
    };
    // Rows 1, 4, 7, 10, 13 and 16 are the 125_t to 4000_t rows, the centres of the six octave
    // columns, so each octave value is read at its own centre row.
    for (std::size_t row : {1, 4, 7, 10, 13, 16})
        bands.push_back(asStored(table.octave[row]));
    for (std::size_t row = 0; row < 18; ++row)
        bands.push_back(asStored(table.band[row]));
    return bands;
}

// Only the very first name goes without a leading comma. The thirds always follow the octaves, so
// each of them takes one.
std::string bandSelect() {
    std::string columns;
    for (const char* column : octaveColumns)
        columns += std::string(columns.empty() ? "" : ", ") + "`" + column + "`";
    for (const char* column : thirdColumns)
        columns += std::string(", `") + column + "`";
    return columns;
}

class ReverbUploadTest : public DatabaseTest {
protected:
    // One client row is inserted and its id read back with MAX(id). The same id then serves as
    // both client and producer.
    void SetUp() override {
        DatabaseTest::SetUp();
        run(*helper, "INSERT INTO zleceniodawcy (nazwa, adres) VALUES ('Akustix', 'Poznań')");
        client = *scalar(*helper, "SELECT MAX(id) FROM zleceniodawcy");
        tables = defaultReverberationChamberMappings();
        // The values carry quotes, percent, ampersand, braces and a line break, which the first
        // test expects stored unchanged. They also carry decimal commas, a two-digit year and a
        // bracketed shape, which it expects as 10.8, 0.85, 2018-03-05 and MH.
        const std::pair<const char*, const char*> definitions[] = {
            {"nazwaUstroju", "Ustrój „Fala” 50%"},
            {"opisUstroju", "Panele 50% & więcej\nna ruszcie"},
            {"temperaturaPowietrzaProbka", "21.3"},
            {"temperaturaPowietrzaPusta", "20.9"},
            {"wilgotnoscWzglednaProbka", "45.25"},
            {"wilgotnoscWzglednaPusta", "47"},
            {"dataPomiaru", "05.03.18"},
            {"typMontazu", "A"},
            {"opisMontazu", "Na podłodze {bez} szczeliny"},
            {"liczbaElementow", "12"},
            {"polePowierzchniProbki", "10,8"},
            {"alphaW", "0,85"},
            {"alphaWParams", "(MH)"},
            {"klasaPochlaniania", "B"},
            {"DLalpha", "7"},
            {"klasaDLalpha", "A2"},
        };
        for (const auto& [key, value] : definitions)
            tables.definitionsConfig.at(key).value = value;
        // The type id "5.0" is stored as 5 and the empty length as empty text.
        const std::pair<const char*, std::string> db[] = {
            {"typ_materialu_id", "5.0"},
            {"zleceniodawca_id", client},
            {"producent_id", client},
            {"typ_raportu_id", "2"},
            {"dlugosc", ""},
            {"szerokosc", "1200"},
            {"wysokosc", "1200"},
        };
        for (const auto& [key, value] : db)
            tables.dbConfig.at(key).value = value;
        // Four distinct band tables follow an empty first member, so each stored row can be traced
        // to the table it came from.
        results = {std::nullopt, resultTable(10, false), resultTable(30, false), resultTable(10, true),
                   resultTable(50, true)};
        // The preset answer to the entry choice is a new material; tests that link an existing
        // material replace it.
        answers->entryAnswer = {EntryChoice::Kind::New, 0};
    }

    // Every report flag but reportLang is cleared before the given ones are set to "x", so flags
    // from an earlier case never carry over.
    void setFlags(std::initializer_list<const char*> flags) {
        for (auto& [key, entry] : tables.reportConfig)
            if (key != "reportLang")
                entry.value.clear();
        for (const char* flag : flags)
            tables.reportConfig.at(flag).value = "x";
    }

    // Runs the upload and returns its console output.
    std::string upload() {
        // When the upload throws, the captured text is saved in lastOutput before rethrowing,
        // because the capture must be ended either way and the throwing path returns nothing.
        CaptureStdout();
        try {
            upload_reverberation_results(dbConnector::instance().session(), tables.definitionsConfig,
                                         tables.dbConfig, tables.reportConfig, results);
        } catch (...) {
            lastOutput = GetCapturedStdout();
            throw;
        }
        return GetCapturedStdout();
    }

    std::size_t count(const char* table) { return rowCount(*helper, table); }
    // Besides the four data tables being empty, the session must hold no pending records, so a
    // failed upload also leaves nothing queued for a later commit.
    void expectNothingStored(const std::string& what) {
        for (const char* table : {"pomiary", "materialy", "wyniki_poglosowa_alpha", "wyniki_poglosowa_a"})
            EXPECT_EQ(count(table), 0u) << what << ": " << table;
        EXPECT_EQ(dbConnector::instance().session().pendingCount(), 0u) << what;
    }
    std::optional<std::string> classId(const char* table, const char* column, const char* text) {
        // BINARY compares byte by byte, so "b" does not find the row for "B". The text is bound as
        // a parameter.
        return scalar(*helper, std::string("SELECT id FROM ") + table + " WHERE " + column + " = BINARY ?",
                      {std::string(text)});
    }

    std::string client;
    reverberation_chamber_mappings tables;
    ReverbResults results;
    std::string lastOutput;
};

TEST_F(ReverbUploadTest, SeatsWithBothResultKindsGiveFourRowsColumnByColumn) {
    // "fotele" together with both report kinds stores two alpha rows and two area rows, one with
    // each flag value.
    setFlags({"raportAlphaPL", "raportAPL", "fotele", "raportDLa"});
    const std::string output = upload();
    EXPECT_THAT(output, HasSubstr(": Wyniki dodano do bazy danych\n"));

    const auto measurement = helper->select(
        "SELECT id, zleceniodawca_id, typ_raportu_id, temperatura_z_probka, temperatura_bez_probki, "
        "wilgotnosc_z_probka, wilgotnosc_bez_probki, data_pomiaru, typ_montazu, opis_montazu, "
        "liczba_elementow, pole_powierzchni_probki FROM pomiary");
    ASSERT_EQ(measurement.size(), 1u);
    // The first column is taken from the row itself, since its id is not known beforehand. "10,8"
    // comes back as 10.8, and "05.03.18" is read as day, month and two-digit year.
    EXPECT_EQ(measurement[0],
              (TextRow{measurement[0][0], client, "2", "21.3", "20.9", "45.25", "47", "2018-03-05 00:00:00",
                       "A", "Na podłodze {bez} szczeliny", "12", "10.8"}));
    const std::string pomiar = *measurement[0][0];

    const auto material = helper->select("SELECT id, nazwa, typ_materialu_id, producent_id, opis_materialu, "
                                         "dlugosc, szerokosc, wysokosc FROM materialy");
    ASSERT_EQ(material.size(), 1u);
    // The chamber kind passes the empty length on as the empty text.
    EXPECT_EQ(material[0], (TextRow{material[0][0], "Ustrój „Fala” 50%", "5", client,
                                    "Panele 50% & więcej\nna ruszcie", "", "1200", "1200"}));
    const std::string materialId = *material[0][0];

    // Ordered by id, the row with fotele_z_ludzmi 0 comes first and takes its bands from alpha;
    // the row with 1 takes them from alpha_ludzie.
    const auto alphaRows =
        helper->select("SELECT pomiar_id, material_id, klasa_pochlaniania_id, klasa_ekranu_id, "
                       "alpha_w, alpha_w_ksztalt, dl_alpha, fotele_z_ludzmi, " +
                       bandSelect() + " FROM wyniki_poglosowa_alpha ORDER BY id");
    ASSERT_EQ(alphaRows.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // The class columns hold ids looked up by exact text, and "(MH)" is stored without its
        // brackets.
        TextRow expected{pomiar,
                         materialId,
                         classId("klasy_pochlaniania", "klasa_pochlaniania", "B"),
                         classId("klasy_ekranow", "klasa_ekranu", "A2"),
                         "0.85",
                         "MH",
                         "7",
                         i == 0 ? "0" : "1"};
        for (auto& band : expectedBands(*(i == 0 ? results.alpha : results.alpha_ludzie)))
            expected.push_back(band);
        EXPECT_EQ(alphaRows[i], expected) << i;
    }
    // Area rows carry only the links, the flag and the bands, with no rating columns.
    const auto areaRows = helper->select("SELECT pomiar_id, material_id, fotele_z_ludzmi, " + bandSelect() +
                                         " FROM wyniki_poglosowa_a ORDER BY id");
    ASSERT_EQ(areaRows.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        TextRow expected{pomiar, materialId, i == 0 ? "0" : "1"};
        for (auto& band : expectedBands(*(i == 0 ? results.a : results.a_ludzie)))
            expected.push_back(band);
        EXPECT_EQ(areaRows[i], expected) << i;
    }
}

TEST_F(ReverbUploadTest, TheReportFlagsDecideWhichResultRowsAreStored) {
    struct Case {
        const char* what;
        std::initializer_list<const char*> flags;
        std::size_t alphaRows;
        std::size_t areaRows;
    };
    const Case cases[] = {
        {"only the English alpha report", {"raportAlphaEN"}, 1, 0},
        {"only the English A report", {"raportAEN"}, 0, 1},
        {"both Polish reports", {"raportAlphaPL", "raportAPL"}, 1, 1},
        {"seats with the alpha report only", {"raportAlphaEN", "fotele"}, 2, 0},
        {"no report flag", {}, 0, 0},
        {"seats without a report", {"fotele"}, 0, 0},
    };
    for (const Case& c : cases) {
        // Each case starts from empty data tables and reinserts the client under the same id,
        // since the db mapping still names that id.
        emptyDataTables(*helper);
        run(*helper, "INSERT INTO zleceniodawcy (id, nazwa, adres) VALUES (?, 'Akustix', 'Poznań')",
            {client});
        setFlags(c.flags);
        // Tables the flags do not ask for may be absent.
        ReverbResults requested;
        // Only the tables the flags ask for are handed over. Swapping them in for the upload and
        // back afterwards leaves the full set for the next case.
        if (c.alphaRows) {
            requested.alpha = results.alpha;
            requested.alpha_ludzie = results.alpha_ludzie;
        }
        if (c.areaRows) {
            requested.a = results.a;
            requested.a_ludzie = results.a_ludzie;
        }
        std::swap(requested, results);
        EXPECT_THAT(upload(), HasSubstr(": Wyniki dodano do bazy danych\n")) << c.what;
        std::swap(requested, results);
        // The measurement and the material are stored in every case, even when no flag asks for
        // result rows.
        EXPECT_EQ(count("pomiary"), 1u) << c.what;
        EXPECT_EQ(count("materialy"), 1u) << c.what;
        EXPECT_EQ(count("wyniki_poglosowa_alpha"), c.alphaRows) << c.what;
        EXPECT_EQ(count("wyniki_poglosowa_a"), c.areaRows) << c.what;
    }
}

// Without the seats option the flag is not written at all, so the column's default applies.
TEST_F(ReverbUploadTest, ThePeopleFlagIsSetOnlyWhenGiven) {
    // set_data is called directly on records created in the session, without an upload, so only
    // what it writes into each record is checked.
    UnitOfWork& session = dbConnector::instance().session();
    auto pomiar = session.create(records::Pomiary);
    auto material = session.create(records::Materialy);
    for (const std::optional<bool> flag :
         {std::optional<bool>{}, std::optional<bool>{false}, std::optional<bool>{true}}) {
        auto area = session.create(records::WynikiPoglosowaA);
        WynikiPoglosowaA::set_data(*area, *results.a, pomiar, material, flag);
        auto alpha = session.create(records::WynikiPoglosowaAlpha);
        WynikiPoglosowaAlpha::set_data(session, *alpha, *results.alpha, pomiar, material,
                                       tables.definitionsConfig, tables.reportConfig, flag);
        for (const auto& record : {area, alpha}) {
            const Value* value = record->find("fotele_z_ludzmi");
            // find returns null when the flag is unset; false and true store flagValue of the
            // flag.
            if (!flag)
                EXPECT_EQ(value, nullptr) << record->recordClass();
            else
                EXPECT_EQ(value ? *value : Value{}, flagValue(*flag)) << record->recordClass();
        }
    }
}

TEST_F(ReverbUploadTest, ShapeClassesAndTheScreenRatingAsTheWorkbookGivesThem) {
    struct Case {
        const char* what;
        const char* params;
        const char* absorptionClass;
        bool dla;
        TextRow expected; // alpha_w_ksztalt, klasa_pochlaniania_id is null, dl_alpha, klasa_ekranu_id is null
    };
    // Shape texts of one or two characters, and the empty text, store an empty shape; otherwise
    // the brackets are dropped, so "(L)" becomes L. A class no row holds, or one differing only in
    // case, leaves the absorption class id null. Without the DLα flag, dl_alpha and the screen
    // class id are both null.
    const Case cases[] = {
        {"one character", "M", "B", true, {"", "0", "7", "0"}},
        {"two characters", "()", "B", true, {"", "0", "7", "0"}},
        {"empty", "", "B", true, {"", "0", "7", "0"}},
        {"a class no row holds", "(MH)", "F", true, {"MH", "1", "7", "0"}},
        {"the class compared exactly", "(L)", "b", true, {"L", "1", "7", "0"}},
        {"without the DLα report", "(MH)", "B", false, {"MH", "0", std::nullopt, "1"}},
    };
    for (const Case& c : cases) {
        emptyDataTables(*helper);
        run(*helper, "INSERT INTO zleceniodawcy (id, nazwa, adres) VALUES (?, 'Akustix', 'Poznań')",
            {client});
        // Each case resets the data and overrides both definitions, so no earlier case leaves
        // anything behind.
        tables.definitionsConfig.at("alphaWParams").value = c.params;
        tables.definitionsConfig.at("klasaPochlaniania").value = c.absorptionClass;
        setFlags(c.dla ? std::initializer_list<const char*>{"raportAlphaPL", "raportDLa"}
                       : std::initializer_list<const char*>{"raportAlphaPL"});
        upload();
        EXPECT_EQ(helper->select("SELECT alpha_w_ksztalt, klasa_pochlaniania_id IS NULL, dl_alpha, "
                                 "klasa_ekranu_id IS NULL FROM wyniki_poglosowa_alpha"),
                  std::vector<TextRow>{c.expected})
            << c.what;
    }
}

TEST_F(ReverbUploadTest, AnExistingMaterialIsOnlyLinked) {
    // Two existing materials give the entry choice two rows to offer.
    run(*helper,
        "INSERT INTO materialy (nazwa, producent_id, wysokosc) VALUES ('Stara płyta', ?, '20'), "
        "('Fotel', NULL, NULL)",
        {client});
    const auto chosen = scalar(*helper, "SELECT id FROM materialy WHERE nazwa = 'Fotel'");
    setFlags({"raportAlphaPL", "raportAPL", "fotele"});
    // The answer picks index 1 of the offered rows, which the checks below take to be the "Fotel"
    // row.
    answers->entryAnswer = {EntryChoice::Kind::Existing, 1};
    upload();
    ASSERT_EQ(answers->entryCalls, 1);
    EXPECT_EQ(answers->entryRows.size(), 2u);
    // The empty length shows as a gap before the first " x " in the new material's description.
    EXPECT_EQ(answers->entryNew, "Ustrój „Fala” 50%  x 1200 x 1200 \n Producent: (brak)");
    // Linking adds no material, and both result tables point at the chosen id.
    EXPECT_EQ(count("materialy"), 2u);
    EXPECT_EQ(helper->select("SELECT DISTINCT material_id FROM wyniki_poglosowa_alpha"),
              (std::vector<TextRow>{{chosen}}));
    EXPECT_EQ(helper->select("SELECT DISTINCT material_id FROM wyniki_poglosowa_a"),
              (std::vector<TextRow>{{chosen}}));
    // There are still two area rows, because the seats flag is set.
    EXPECT_EQ(count("wyniki_poglosowa_a"), 2u);
}

TEST_F(ReverbUploadTest, NoMaterialChosenEndsTheStageWithoutWriting) {
    setFlags({"raportAlphaPL", "raportAPL"});
    // An empty answer means no material is chosen. The upload must end the stage with StageEnded,
    // after printing its message and before writing anything.
    answers->entryAnswer = {};
    EXPECT_THROW(upload(), StageEnded);
    // The printed text is read from lastOutput, which upload fills only when it throws.
    EXPECT_THAT(lastOutput, HasSubstr(": Nie wybrano materialu, kończę pracę\n"));
    EXPECT_THAT(lastOutput, ::testing::Not(HasSubstr("Wyniki dodano")));
    expectNothingStored("no material");
}

TEST_F(ReverbUploadTest, BadInputEndsTheStageBeforeTheEntryChoice) {
    struct Case {
        const char* what;
        std::function<void(reverberation_chamber_mappings&, ReverbResults&)> spoil;
        std::vector<std::string> mentioned;
    };
    // Builds a spoiler that sets one definition, with key and value copied into the lambda.
    const auto definition = [](const char* key, const char* value) {
        return [=](reverberation_chamber_mappings& t, ReverbResults&) {
            t.definitionsConfig.at(key).value = value;
        };
    };
    // Each case lists texts the error must contain: the definition key, B38 or B11 for two of
    // them, and the rejected text. The rejected inputs are a four-digit year, a day February
    // lacks, an empty text and an area with a unit; a missing table is named, "alpha" in quotes.
    const Case cases[] = {
        {"four-digit year", definition("dataPomiaru", "05.03.2018"), {"dataPomiaru", "B38", "05.03.2018"}},
        {"a day February lacks", definition("dataPomiaru", "31.02.18"), {"dataPomiaru", "31.02.18"}},
        {"empty date", definition("dataPomiaru", ""), {"dataPomiaru"}},
        {"empty area", definition("polePowierzchniProbki", ""), {"polePowierzchniProbki", "B11"}},
        {"area with a unit",
         definition("polePowierzchniProbki", "10,8 m2"),
         {"polePowierzchniProbki", "10,8 m2"}},
        {"missing people table",
         [](reverberation_chamber_mappings&, ReverbResults& r) { r.a_ludzie.reset(); },
         {"a_ludzie"}},
        {"missing table",
         [](reverberation_chamber_mappings&, ReverbResults& r) { r.alpha.reset(); },
         {"\"alpha\""}},
    };
    for (const Case& c : cases) {
        // SetUp runs again for each case to restore the tables and results the previous case
        // spoiled. Because the flags ask for both tables with seats, a missing a_ludzie table is
        // an error here.
        SetUp();
        setFlags({"raportAlphaPL", "raportAPL", "fotele"});
        c.spoil(tables, results);
        try {
            upload();
            ADD_FAILURE() << c.what << ": stored";
        } catch (const StageError& error) {
            for (const auto& text : c.mentioned)
                EXPECT_THAT(error.what(), HasSubstr(text)) << c.what;
        }
        // The entry choice was never asked, so the input is checked before the user is consulted,
        // and nothing was stored or left pending.
        EXPECT_EQ(answers->entryCalls, 0) << c.what;
        expectNothingStored(c.what);
    }
}

TEST_F(ReverbUploadTest, AValueTheServerRefusesStoresNothing) {
    setFlags({"raportAlphaPL", "raportAPL", "fotele"});
    // The last row written is refused: a band value beyond what the DECIMAL(8,2) column takes in
    // strict mode.
    results.a_ludzie->band[17] = 12345678.0;
    // DECIMAL(8,2) holds at most 999999.99, and 12345678.0 has eight digits before the point.
    try {
        upload();
        ADD_FAILURE() << "stored";
    } catch (const DatabaseError& error) {
        // The error names the table and the refused value. expectNothingStored then shows that the
        // rows written before it were not kept either.
        EXPECT_THAT(error.what(), HasSubstr("Nic nie zapisano"));
        EXPECT_THAT(error.what(), HasSubstr("wyniki_poglosowa_a"));
        EXPECT_THAT(error.what(), HasSubstr("12345678.0"));
    }
    EXPECT_THAT(lastOutput, ::testing::Not(HasSubstr("Wyniki dodano")));
    expectNothingStored("refused band");
}

} // namespace
} // namespace sonavel
