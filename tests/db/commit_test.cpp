/*
 * Tests the connector's unit of work against the test server. Records are made with create, filled
 * with set and link, handed over with add, and written in one transaction by commit. The tests
 * check several things: linked records are written before the rows that refer to them, and their
 * generated keys fill the links, both with multi-row INSERT … RETURNING and row by row. They also
 * check how nulls, unset columns and texts arrive, and that a refused row or a lost connection
 * leaves no rows and no record marked stored.
 */
#include "db/connector.h"
#include "db/database_error.h"
#include "db_test_support.h"

#include <thread>

namespace sonavel {
namespace {

using namespace sonavel::testing;

class CommitTest : public DatabaseTest {
protected:
    // The process-wide connector's session, which every test of this fixture shares.
    UnitOfWork& session() { return dbConnector::instance().session(); }

    // A text, a date and a double, which come back as 21.5, 2018-03-05 00:00:00 and 10.8. The
    // record is created but not handed over; callers add it or rely on a link to it.
    RecordPtr newMeasurement(UnitOfWork& work) {
        auto measurement = work.create(records::Pomiary);
        measurement->set("temperatura_z_probka", "21.5");
        measurement->set("data_pomiaru", ColumnDateTime{2018, 3, 5});
        measurement->set("pole_powierzchni_probki", 10.8);
        return measurement;
    }
    RecordPtr newMaterial(UnitOfWork& work, const std::string& name) {
        auto material = work.create(records::Materialy);
        material->set("nazwa", name);
        material->set("wysokosc", "25");
        return material;
    }
    // The record names f100_t and f5000_t land in the columns `100_t` and `5000_t`, as the queries
    // below read them.
    RecordPtr newResult(UnitOfWork& work, const RecordPtr& measurement, const RecordPtr& material,
                        const std::string& first) {
        auto result = work.create(records::WynikiImpedancyjnaAlpha);
        result->link("pomiary", measurement);
        result->link("materialy", material);
        result->set("f100_t", first);
        result->set("f5000_t", "0.95");
        return result;
    }
};

TEST_F(CommitTest, ReferredRecordsAreWrittenFirstAndLinksCarryTheirKeys) {
    UnitOfWork& work = session();
    auto measurement = newMeasurement(work);
    auto first = newMaterial(work, "Pianka A");
    auto second = newMaterial(work, "Pianka B");
    // Results handed over before the records they link to, as the tube upload does.
    for (const auto& [material, value] : {std::pair{first, "0.10"}, std::pair{second, "0.20"}}) {
        // Each result is added before its material, so commit, not hand-over order, must put the
        // material first.
        work.add(newResult(work, measurement, material, value));
        work.add(material);
    }
    work.add(measurement);
    work.commit();
    EXPECT_EQ(work.pendingCount(), 0u);
    ASSERT_TRUE(first->isStored());
    ASSERT_TRUE(second->isStored());
    ASSERT_TRUE(measurement->isStored());

    // The comparisons come back as "1" when the link holds the referred record's generated key.
    const auto rows =
        helper->select("SELECT r.`100_t`, r.`5000_t`, m.nazwa, r.pomiar_id = ?, r.material_id = m.id "
                       "FROM wyniki_impedancyjna_alpha r JOIN materialy m ON m.id = r.material_id "
                       "ORDER BY r.id",
                       {*measurement->key()});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (TextRow{"0.10", "0.95", "Pianka A", "1", "1"}));
    EXPECT_EQ(rows[1], (TextRow{"0.20", "0.95", "Pianka B", "1", "1"}));
    // The materials' ids follow their records' keys, with the first material holding the lower id.
    EXPECT_EQ(helper->select("SELECT id FROM materialy ORDER BY id"),
              (std::vector<TextRow>{{valueText(*first->key())}, {valueText(*second->key())}}));
    EXPECT_EQ(scalar(*helper,
                     "SELECT CONCAT(data_pomiaru, ' ', pole_powierzchni_probki, ' ', temperatura_z_probka) "
                     "FROM pomiary"),
              "2018-03-05 00:00:00 10.8 21.5");
}

// Where the server gives back the keys of a multi-row INSERT, one table's rows go in one statement
// (at most 500 rows each): every row must still get its own key, in the order the rows were written.
TEST_F(CommitTest, ManyRowsOfOneTableEachKeepTheirOwnKey) {
    UnitOfWork& work = session();
    // Without RETURNING support this test would only repeat the row-by-row one, so it stops here.
    ASSERT_TRUE(work.connection().returnsInsertedKeys()) << "the test server is a MariaDB 10.5 or later";
    auto measurement = newMeasurement(work);
    std::vector<RecordPtr> materials;
    // There are 1201 rows, and at most 500 rows go in one statement. That gives three statements
    // (500, 500 and 201) per table. The alternating values make keys handed to the wrong row show
    // up as wrong values.
    for (int i = 0; i < 1201; ++i) {
        materials.push_back(newMaterial(work, "Próbka " + std::to_string(i)));
        work.add(newResult(work, measurement, materials.back(), i % 2 ? "0.10" : "0.20"));
    }
    work.add(measurement);
    work.commit();

    const auto stored = helper->select("SELECT m.id, m.nazwa, r.`100_t` FROM wyniki_impedancyjna_alpha r "
                                       "JOIN materialy m ON m.id = r.material_id ORDER BY r.id");
    ASSERT_EQ(stored.size(), materials.size());
    for (std::size_t i = 0; i < materials.size(); ++i)
        ASSERT_EQ(stored[i], (TextRow{valueText(*materials[i]->key()), "Próbka " + std::to_string(i),
                                      i % 2 ? "0.10" : "0.20"}))
            << i;
}

// A server without INSERT … RETURNING gets one statement per row, with the same result.
TEST_F(CommitTest, RowByRowTheLinksCarryTheSameKeys) {
    UnitOfWork& work = session();
    // Forces one INSERT per row even on a server that returns inserted keys.
    work.connection().insertRowByRow();
    auto measurement = newMeasurement(work);
    auto first = newMaterial(work, "Pianka A");
    auto second = newMaterial(work, "Pianka B");
    work.add(newResult(work, measurement, first, "0.10"));
    work.add(newResult(work, measurement, second, "0.20"));
    work.commit();
    // The second result's material_id is not the first material's key, so that comparison reads
    // "0".
    EXPECT_EQ(helper->select("SELECT m.nazwa, r.`100_t`, r.material_id = ?, r.pomiar_id = ? "
                             "FROM wyniki_impedancyjna_alpha r JOIN materialy m ON m.id = r.material_id "
                             "ORDER BY r.id",
                             {*first->key(), *measurement->key()}),
              (std::vector<TextRow>{{"Pianka A", "0.10", "1", "1"}, {"Pianka B", "0.20", "0", "1"}}));
}

TEST(ServerVersion, OnlyMariaDbFromTenFiveReturnsInsertedKeys) {
    // A leading "5.5.5-" before the MariaDB version still counts. MySQL versions, MariaDB before
    // 10.5 and a string without any version do not.
    for (const auto& [version, returns] : {std::pair{"10.11.6-MariaDB-0+deb12u1", true},
                                           {"5.5.5-10.11.6-MariaDB-0+deb12u1", true},
                                           {"10.5.0-MariaDB", true},
                                           {"11.4.2-MariaDB", true},
                                           {"10.4.32-MariaDB", false},
                                           {"8.0.36", false},
                                           {"8.0.36-0ubuntu0.22.04.1", false},
                                           {"MariaDB", false}})
        EXPECT_EQ(serverReturnsInsertedKeys(version), returns) << version;
}

TEST_F(CommitTest, ExistingRowsAreOnlyLinkedAndLinkedNewRecordsAreWrittenWithoutHandOver) {
    UnitOfWork& work = session();
    run(*helper, "INSERT INTO materialy (nazwa) VALUES ('Istniejący')");
    // A record read from the server already has a key, so commit only links to it and writes no
    // new material.
    const auto existing = work.findFirst(records::Materialy, "nazwa", "Istniejący");
    ASSERT_TRUE(existing);
    auto measurement = newMeasurement(work);
    // The measurement is never added; it is still written because the handed-over result links to
    // it, leaving one row in pomiary.
    work.add(newResult(work, measurement, existing, "0.30"));
    work.commit();
    EXPECT_EQ(rowCount(*helper, "materialy"), 1u);
    EXPECT_EQ(rowCount(*helper, "pomiary"), 1u);
    EXPECT_EQ(scalar(*helper, "SELECT material_id FROM wyniki_impedancyjna_alpha"),
              valueText(*existing->key()));
}

TEST_F(CommitTest, FlagsNullsAndUnsetColumns) {
    UnitOfWork& work = session();
    auto measurement = newMeasurement(work);
    auto material = newMaterial(work, "Fotel");
    std::vector<RecordPtr> rows;
    // Three rows: flag set true, flag set false, and flag never set.
    for (const auto& flag : std::vector<std::optional<bool>>{true, false, std::nullopt}) {
        auto row = work.create(records::WynikiPoglosowaA);
        row->link("pomiary", measurement);
        row->link("materialy", material);
        if (flag)
            row->set("fotele_z_ludzmi", flagValue(*flag));
        // An empty Value is an explicit null, which is different from a column left unset.
        row->set("f125_o", Value{});
        // Stored as "12.50", because the column keeps two decimals.
        row->set("f100_t", "12.5");
        work.add(row);
    }
    work.commit();
    // An unset flag takes the column's default; a null band is stored as null.
    EXPECT_EQ(helper->select(
                  "SELECT fotele_z_ludzmi, `125_o`, `100_t`, `5000_t` FROM wyniki_poglosowa_a ORDER BY id"),
              (std::vector<TextRow>{{"1", std::nullopt, "12.50", std::nullopt},
                                    {"0", std::nullopt, "12.50", std::nullopt},
                                    {"0", std::nullopt, "12.50", std::nullopt}}));
}

TEST_F(CommitTest, TextsAreStoredByteForByte) {
    // Quotes, backslashes, SQL-looking text, four-byte UTF-8, an empty string, edge spaces and CR
    // LF must all survive unchanged.
    const std::vector<std::string> texts{
        "O'Brien \"cudzysłów\" `back`",
        "C:\\dane\\próbka\\n",
        "100% ; DROP TABLE materialy; --",
        "Zażółć gęślą jaźń 😀 𝄞",
        "",
        "  wiodące i końcowe odstępy  ",
        "wiersz 1\nwiersz 2\r\n",
    };
    UnitOfWork& work = session();
    std::vector<RecordPtr> clients;
    for (const auto& text : texts) {
        auto client = work.create(records::Zleceniodawcy);
        client->set("nazwa", text);
        client->set("adres", text);
        work.add(client);
        clients.push_back(client);
    }
    work.commit();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // HEX comparison checks the bytes themselves, not only equality under the column's
        // collation.
        const auto rows =
            helper->select("SELECT nazwa, adres, HEX(nazwa) = HEX(?) FROM zleceniodawcy WHERE id = ?",
                           {texts[i], *clients[i]->key()});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], (TextRow{texts[i], texts[i], "1"})) << texts[i];
        // Read back through the connector too.
        EXPECT_EQ(work.findFirst(records::Zleceniodawcy, "nazwa", texts[i])->text("adres"), texts[i]);
    }
}

TEST_F(CommitTest, FindFirstComparesExactlyAndTakesTheEarliestRow) {
    // 'a', two 'A' rows and 'Ą' check that lookup neither folds case or accents nor returns any
    // match but the first.
    run(*helper,
        "INSERT INTO zleceniodawcy (nazwa, adres) VALUES ('a', '1'), ('A', '2'), ('A', '3'), ('Ą', '4')");
    UnitOfWork& work = session();
    // Of the two 'A' rows, the earlier one, with address "2", is returned.
    EXPECT_EQ(work.findFirst(records::Zleceniodawcy, "nazwa", "A")->text("adres"), "2");
    EXPECT_EQ(work.findFirst(records::Zleceniodawcy, "nazwa", "Ą")->text("adres"), "4");
    EXPECT_EQ(work.findFirst(records::Zleceniodawcy, "nazwa", "B"), nullptr);
    // Lookup also works on another table keyed by another column.
    EXPECT_EQ(
        work.findFirst(records::KlasyPochlaniania, "klasa_pochlaniania", "C")->text("klasa_pochlaniania"),
        "C");
}

// Each case hands over a measurement, a material and a result row whose value the server refuses
// at a different point of the transaction.
TEST_F(CommitTest, ARefusedRowStoresNothingAndNamesTableAndValue) {
    struct Case {
        const char* what;
        std::string table;
        std::string column; // set on that table's record
        Value value;
        std::string shown; // in the message
    };
    const std::vector<Case> cases{
        {"bad number in the first row", "pomiary", "temperatura_z_probka", std::string("dwadzieścia"),
         "dwadzieścia"},
        {"violated key in the middle row", "materialy", "producent_id", std::int64_t{999999}, "999999"},
        {"bad decimal in the last row", "wyniki_impedancyjna_alpha", "f1000_t", std::string("0,5"), "0,5"},
    };
    for (const auto& c : cases) {
        UnitOfWork& work = session();
        auto measurement = newMeasurement(work);
        auto material = newMaterial(work, "Pianka");
        auto result = newResult(work, measurement, material, "0.10");
        // Only the record of the case's table gets the value the server refuses.
        for (const auto& record : {measurement, material, result})
            if (record->binding().table == c.table)
                record->set(c.column, c.value);
        // Handed over in reverse, so the commit reorders them before the refusal.
        work.add(result);
        work.add(material);
        work.add(measurement);
        try {
            work.commit();
            // Reaching this line means the bad value was accepted.
            ADD_FAILURE() << c.what << ": stored";
        } catch (const DatabaseError& error) {
            const std::string message = error.what();
            // The message must name both the refusing table and the offending value.
            EXPECT_NE(message.find("tabeli " + c.table), std::string::npos) << c.what << ": " << message;
            EXPECT_NE(message.find(c.shown), std::string::npos) << c.what << ": " << message;
        }
        // After the failure nothing is pending, and no record keeps a key from the rolled-back
        // inserts.
        EXPECT_EQ(work.pendingCount(), 0u) << c.what;
        for (const auto& record : {measurement, material, result})
            EXPECT_FALSE(record->isStored()) << c.what;
        for (const char* table : {"pomiary", "materialy", "wyniki_impedancyjna_alpha"})
            EXPECT_EQ(rowCount(*helper, table), 0u) << c.what << ": " << table;
    }
    // The connector stays usable after a refused commit.
    UnitOfWork& work = session();
    work.add(newMeasurement(work));
    work.commit();
    EXPECT_EQ(rowCount(*helper, "pomiary"), 1u);
}

// The connection is killed while the commit waits inside the transaction, after the measurement and
// the material were inserted: the server drops the transaction and nothing remains.
TEST_F(CommitTest, AConnectionLostInTheMiddleLeavesNothing) {
    auto work = dbConnector::connect_to_db(); // not the process's connector, which must survive
    auto measurement = newMeasurement(*work);
    auto material = newMaterial(*work, "Pianka");
    work->add(newResult(*work, measurement, material, "0.10"));

    // A second helper connection holds a write lock on the results table. The commit therefore
    // blocks there after inserting the measurement and the material.
    auto locker = helperConnection();
    run(*locker, "LOCK TABLES wyniki_impedancyjna_alpha WRITE");
    // The server thread id of the committing connection, which KILL CONNECTION needs.
    const auto victim = static_cast<std::int64_t>(work->connection().threadId());
    std::string failure;
    // The commit runs on its own thread because it blocks until its connection is killed.
    std::thread committing([&] {
        try {
            work->commit();
        } catch (const DatabaseError& error) {
            failure = error.what();
        }
    });
    // Wait until the commit blocks on the locked table, then kill its connection.
    bool waiting = false;
    // Polls the process list every 10 ms, up to 3000 times (about 30 s), for a state mentioning a
    // lock.
    for (int attempt = 0; attempt < 3000 && !waiting; ++attempt) {
        const auto state = scalar(*helper,
                                  "SELECT COALESCE(MAX(STATE), '') FROM information_schema.PROCESSLIST "
                                  "WHERE ID = ?",
                                  {victim});
        // COALESCE turns a missing thread into an empty state, so a finished or absent connection
        // reads as not waiting.
        waiting = state && state->find("lock") != std::string::npos;
        if (!waiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(waiting);
    run(*helper, "KILL CONNECTION " + std::to_string(victim));
    committing.join();
    // The lock is released only after the commit thread has ended, so the blocked insert can never
    // go through.
    run(*locker, "UNLOCK TABLES");
    EXPECT_NE(failure.find("Nic nie zapisano"), std::string::npos) << failure;
    for (const char* table : {"pomiary", "materialy", "wyniki_impedancyjna_alpha"})
        EXPECT_EQ(rowCount(*helper, table), 0u) << table;
    // The material's INSERT ran before the kill, but the record is not left marked as stored.
    EXPECT_FALSE(material->isStored());
}

} // namespace
} // namespace sonavel
