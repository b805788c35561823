/*
 * Tests adding a client or producer through the connector's insert_producer against the test
 * database. The new name is compared with every stored name, and a near match leads to one yes/no
 * question whose answer decides whether the row is stored and printed. The fixture stores rows
 * directly through the helper connection, calls the connector while capturing stdout, and reads
 * the table back in id order. The answers object records each question asked and supplies the
 * scripted answers in turn.
 */
#include "db/connector.h"
#include "db/database_error.h"
#include "db_test_support.h"

namespace sonavel {
namespace {

using namespace sonavel::testing;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

class ClientInsertionTest : public DatabaseTest {
protected:
    // Rows stored this way bypass the connector, so no question is asked. The address is always
    // "adres " plus the name, which the expected question below rebuilds.
    void storeClients(const std::vector<std::string>& names) {
        for (const auto& name : names)
            run(*helper, "INSERT INTO zleceniodawcy (nazwa, adres) VALUES (?, ?)", {name, "adres " + name});
    }
    // Inserts through the connector as the client window does, returning the console output.
    std::string insert(const std::string& name, const std::string& address) {
        CaptureStdout();
        try {
            // Each text is handed over with a trailing line feed. The expectations show that line
            // feed missing from both the stored row and the printed lines.
            dbConnector::instance().insert_producer(name + "\n", address + "\n");
        } catch (...) {
            // The capture is ended before rethrowing, so stdout is not left redirected for the
            // rest of the test.
            GetCapturedStdout();
            throw;
        }
        return GetCapturedStdout();
    }
    std::vector<TextRow> clients() {
        return helper->select("SELECT nazwa, adres FROM zleceniodawcy ORDER BY id");
    }
};

// The console block printed for a stored client: a header, the name and the address each framed by
// spaces and line feeds, and a closing rule of 48 asterisks.
std::string printed(const std::string& name, const std::string& address) {
    return "Dodano wpis do bazy danych:\n*********** Zleceniodawca/Producent ************* \n Nazwa: \n " +
           name + " \n \n Adres: \n " + address + " \n " + std::string(48, '*') + "\n";
}

TEST_F(ClientInsertionTest, NoSimilarRowStoresWithoutAsking) {
    storeClients({"abcde", "Zupełnie inna firma"});
    // abcde against abcdx is exactly 0.8: not similar.
    EXPECT_EQ(insert("abcdx", "ul. Długa 5\nKraków"), printed("abcdx", "ul. Długa 5\nKraków"));
    EXPECT_TRUE(answers->questions.empty());
    EXPECT_EQ(clients().back(), (TextRow{"abcdx", "ul. Długa 5\nKraków"}));
}

TEST_F(ClientInsertionTest, AnEmptyTableStoresWithoutAsking) {
    EXPECT_EQ(insert("Nazwa klienta", "Adres klienta"), printed("Nazwa klienta", "Adres klienta"));
    EXPECT_TRUE(answers->questions.empty());
    EXPECT_EQ(clients(), (std::vector<TextRow>{{"Nazwa klienta", "Adres klienta"}}));
}

// "Akustyki" is close enough to the stored "Akustyka" to be asked about; answering yes stores it
// beside the old row.
TEST_F(ClientInsertionTest, YesStoresAndPrintsTheClient) {
    storeClients({"Akustyka"});
    answers->yesNoAnswers = {true};
    EXPECT_EQ(insert("Akustyki", "Poznań"), printed("Akustyki", "Poznań"));
    ASSERT_EQ(answers->questions.size(), 1u);
    EXPECT_EQ(answers->questions[0].title, "Istnieje");
    // A hurried Enter must not store the near duplicate.
    EXPECT_TRUE(answers->questions[0].defaultNo);
    EXPECT_EQ(clients().size(), 2u);
}

TEST_F(ClientInsertionTest, NoStoresNothingAndPrintsNothing) {
    storeClients({"Akustyka"});
    answers->yesNoAnswers = {false};
    EXPECT_EQ(insert("Akustyki", "Poznań"), "");
    EXPECT_EQ(answers->questions.size(), 1u);
    EXPECT_EQ(clients().size(), 1u);
    // A refused client is not left pending in the session, where a later commit would store it.
    EXPECT_EQ(dbConnector::instance().session().pendingCount(), 0u);
}

TEST_F(ClientInsertionTest, TheQuestionShowsTheMostSimilarEarliestRow) {
    struct Case {
        const char* what;
        std::vector<std::string> stored;
        std::string newName;
        std::string shown;
    };
    const std::vector<Case> cases{
        {"the later listed one is more similar",
         {"Laboratorium Akustyczne", "Laboratorium Akustyki"},
         "Laboratorium Akustyka",
         "Laboratorium Akustyki"},
        {"equal ratios: the earlier one", {"Firma Alfa X", "Firma Alfa Y"}, "Firma Alfa Z", "Firma Alfa X"},
        {"an empty new name against a stored empty name", {"Coś innego", ""}, "", ""},
    };
    for (const auto& c : cases) {
        // Each case starts from empty tables and no recorded questions, so exactly one question is
        // expected.
        emptyDataTables(*helper);
        storeClients(c.stored);
        answers->questions.clear();
        answers->yesNoAnswers = {false};
        insert(c.newName, "adres");
        ASSERT_EQ(answers->questions.size(), 1u) << c.what;
        // The expected text is built from a record bound to the Zleceniodawcy table that carries
        // the row the question should show.
        Record shown(
            std::make_shared<const TableBinding>(dbConnector::instance().session().binding("Zleceniodawcy")));
        shown.set("nazwa", c.shown);
        shown.set("adres", "adres " + c.shown);
        EXPECT_EQ(answers->questions[0].text, similarityQuestion(shown)) << c.what;
    }
}

// NULL names are allowed only long enough to store one nameless row. The column is restored and
// the row removed before the check, so later tests see the usual schema.
TEST_F(ClientInsertionTest, ARowWithoutANameIsNotCompared) {
    run(*helper, "ALTER TABLE zleceniodawcy MODIFY nazwa TEXT NULL");
    run(*helper, "INSERT INTO zleceniodawcy (nazwa, adres) VALUES (NULL, 'x')");
    insert("(brak)", "adres");
    run(*helper, "DELETE FROM zleceniodawcy WHERE nazwa IS NULL");
    run(*helper, "ALTER TABLE zleceniodawcy MODIFY nazwa TEXT NOT NULL");
    EXPECT_TRUE(answers->questions.empty());
}

TEST_F(ClientInsertionTest, AFailedCommitIsReportedAfterThePrintedLinesAndStoresNothing) {
    // A name longer than the column allows is refused in strict mode.
    const std::string tooLong(70000, 'x');
    std::string output;
    CaptureStdout();
    EXPECT_THROW(dbConnector::instance().insert_producer(tooLong + "\n", "adres\n"), DatabaseError);
    output = GetCapturedStdout();
    // The header is at offset 0: the lines were printed before the failed commit threw.
    EXPECT_EQ(output.rfind("Dodano wpis do bazy danych:\n", 0), 0u);
    EXPECT_TRUE(clients().empty());
    // The same connector then stores the next client.
    insert("Następny", "adres");
    EXPECT_EQ(clients().size(), 1u);
}

} // namespace
} // namespace sonavel
