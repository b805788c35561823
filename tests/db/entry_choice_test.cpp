#include "db/connector.h"
#include "db_test_support.h"
#include "platform/scripted_dialogs.h"
#include "support/temp_folder.h"

namespace sonavel {
namespace {

using namespace sonavel::testing;

class EntryChoiceTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        run(*helper, "INSERT INTO zleceniodawcy (nazwa, adres) VALUES ('Akustix', 'Poznań')");
        const auto producer = scalar(*helper, "SELECT MAX(id) FROM zleceniodawcy");
        run(*helper,
            "INSERT INTO materialy (nazwa, producent_id, dlugosc, szerokosc, wysokosc) VALUES "
            "('Pianka PU', ?, '1200', '600', '25'), ('Wełna', NULL, NULL, '600', '50')",
            {*producer});
        entry = connector().session().create(records::Materialy);
        entry->set("nazwa", "Nowa płyta");
        entry->set("producent_id", *producer);
        entry->set("dlugosc", "");
        entry->set("szerokosc", "");
        entry->set("wysokosc", "12");
    }
    dbConnector& connector() { return dbConnector::instance(); }

    RecordPtr entry;
};

TEST_F(EntryChoiceTest, ShowsShortFormsOfTheRowsAndOfTheNewMaterial) {
    answers->entryAnswer = {EntryChoice::Kind::New, 0};
    connector().compare_entries_with_db(records::Materialy, entry);
    EXPECT_EQ(answers->entryRows, (std::vector<std::string>{
                                      "Pianka PU 1200 x 600 x 25 \n Producent: Akustix \n Poznań \n",
                                      "Wełna (brak) x 600 x 50 \n Producent: (brak)",
                                  }));
    // A new material shows no producer, whatever its producent_id holds.
    EXPECT_EQ(answers->entryNew, "Nowa płyta  x  x 12 \n Producent: (brak)");
}

TEST_F(EntryChoiceTest, ReturnsTheChosenRecord) {
    answers->entryAnswer = {EntryChoice::Kind::Existing, 1};
    auto [chosen, isNew] = connector().compare_entries_with_db(records::Materialy, entry);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->text("nazwa"), "Wełna");
    EXPECT_TRUE(chosen->isStored());
    EXPECT_FALSE(isNew);

    answers->entryAnswer = {EntryChoice::Kind::New, 0};
    std::tie(chosen, isNew) = connector().compare_entries_with_db(records::Materialy, entry);
    EXPECT_EQ(chosen, entry);
    EXPECT_TRUE(isNew);

    answers->entryAnswer = {};
    std::tie(chosen, isNew) = connector().compare_entries_with_db(records::Materialy, entry);
    EXPECT_EQ(chosen, nullptr);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(connector().session().pendingCount(), 0u);
}

TEST_F(EntryChoiceTest, AnEmptyTableListsNothing) {
    run(*helper, "DELETE FROM materialy");
    answers->entryAnswer = {EntryChoice::Kind::New, 0};
    const auto [chosen, isNew] = connector().compare_entries_with_db(records::Materialy, entry);
    EXPECT_TRUE(answers->entryRows.empty());
    EXPECT_EQ(chosen, entry);
    EXPECT_TRUE(isNew);
}

} // namespace
} // namespace sonavel

namespace sonavel {
namespace {

// Unattended runs answer the entry choice and the duplicate question from an answer file.
TEST_F(EntryChoiceTest, ScriptedAnswersChooseTheEntryAndAnswerTheQuestion) {
    const test::TempFolder folder;
    const auto answers = folder.write("answers.json", R"([
        {"dialog": "entry", "answer": {"existing": 0}},
        {"dialog": "entry", "answer": null},
        {"dialog": "yesno", "title": "Istnieje", "answer": false}
    ])");
    installDialogs(std::make_unique<ScriptedDialogs>(answers));
    const auto [chosen, isNew] = connector().compare_entries_with_db(records::Materialy, entry);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->text("nazwa"), "Pianka PU");
    EXPECT_FALSE(isNew);
    EXPECT_EQ(connector().compare_entries_with_db(records::Materialy, entry).first, nullptr);
    connector().insert_producer("Akustixx\n", "Poznań\n");
    EXPECT_EQ(rowCount(*helper, "zleceniodawcy"), 1u);
}

} // namespace
} // namespace sonavel
