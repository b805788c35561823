#include "db/connector.h"
#include "db/database_error.h"
#include "db_test_support.h"
#include "support/private_server.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace sonavel {
namespace {

using namespace sonavel::testing;

std::string urlOf(const DatabaseSettings& settings, const std::string& database, unsigned port) {
    return "mysql://" + settings.user + ":" + settings.password + "@" + settings.host + ":" +
           std::to_string(port) + "/" + database + "?charset=utf8mb4";
}

// A port on this machine that nothing listens on: the test server's port is taken, so one below it
// is tried until a connection is refused.
unsigned closedPort(const DatabaseSettings& settings) {
    return settings.port == 1 ? 2 : settings.port - 1;
}

std::string schemaText() {
    std::ifstream in(std::string(SONAVEL_SOURCE_DIR) + "/db/schema.sql");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A second database with the reference schema, for tests that break one table of it.
class SecondDatabase {
public:
    SecondDatabase(Connection& helper, const std::string& name) : helper_(helper), name_(name) {
        run(helper_, "DROP DATABASE IF EXISTS " + quoteIdentifier(name_));
        run(helper_, "CREATE DATABASE " + quoteIdentifier(name_) + " CHARACTER SET utf8mb4");
        DatabaseSettings settings = testServerSettings();
        settings.database = name_;
        connection_ = std::make_unique<Connection>(settings);
        // The schema's statements end at a line ending with ';'; comments stand on lines of their own.
        std::istringstream lines(schemaText());
        std::string statement;
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("--", 0) == 0)
                continue;
            statement += line + "\n";
            if (!line.empty() && line.back() == ';') {
                run(*connection_, statement.substr(0, statement.rfind(';')));
                statement.clear();
            }
        }
    }
    ~SecondDatabase() { run(helper_, "DROP DATABASE IF EXISTS " + quoteIdentifier(name_)); }
    const std::string& name() const { return name_; }
    Connection& connection() { return *connection_; }

private:
    Connection& helper_;
    std::string name_;
    std::unique_ptr<Connection> connection_;
};

TEST(Connector, IsOnePerProcess) {
    dbConnector& first = dbConnector::instance();
    dbConnector& second = dbConnector::instance();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(&first.session(), &second.session());
    EXPECT_EQ(first.session().connection().threadId(), second.session().connection().threadId());
}

// Runs in a process of its own, since the connector of this process may already exist.
TEST(Connector, AFailedFirstConnectionKeepsNothingAndALaterOneConnects) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const DatabaseSettings settings = testServerSettings();
    EXPECT_EXIT(
        {
            {
                UrlOverride closed(urlOf(settings, settings.database, closedPort(settings)));
                try {
                    dbConnector::instance();
                    std::exit(2);
                } catch (const DatabaseError& error) {
                    const std::string message = error.what();
                    if (message.find("Nie można połączyć się z bazą danych") == std::string::npos ||
                        message.find(settings.password) != std::string::npos)
                        std::exit(3);
                }
            }
            dbConnector& connector = dbConnector::instance();
            std::exit(&connector == &dbConnector::instance() ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Connector, RejectedCredentialsFailWithoutShowingThePassword) {
    const DatabaseSettings settings = testServerSettings();
    UrlOverride wrong(urlOf(DatabaseSettings{settings.user, "zle-haslo-123", settings.host, 0, ""},
                            settings.database, settings.port));
    try {
        dbConnector::connect_to_db();
        FAIL() << "connected with a wrong password";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(std::string(error.what()).find("zle-haslo-123"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("***"), std::string::npos) << error.what();
    }
}

TEST(Connector, MissingTableOrKeyIsNamed) {
    auto helper = helperConnection();
    const DatabaseSettings settings = testServerSettings();
    struct Case {
        const char* what;
        const char* breakSql; // statements applied to the second database, separated by "; "
        const char* expected;
    };
    const std::vector<Case> cases{
        {"missing table", "DROP TABLE wyniki_poglosowa_a", "brakuje tabeli wyniki_poglosowa_a"},
        // The key cannot go while another table refers to it.
        {"table without key",
         "ALTER TABLE pomiary DROP FOREIGN KEY pomiary_typ_raportu; "
         "ALTER TABLE typ_raportu MODIFY id INT UNSIGNED NOT NULL, DROP PRIMARY KEY",
         "Tabela typ_raportu w bazie danych nie ma klucza głównego"},
    };
    for (const auto& c : cases) {
        SecondDatabase second(*helper, settings.database + "_uszkodzona");
        std::istringstream statements(c.breakSql);
        for (std::string sql; std::getline(statements, sql, ';');)
            run(second.connection(), sql);
        UrlOverride broken(urlOf(settings, second.name(), settings.port));
        try {
            dbConnector::connect_to_db();
            ADD_FAILURE() << c.what << ": connected";
        } catch (const DatabaseError& error) {
            EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos)
                << c.what << ": " << error.what();
        }
    }
}

std::vector<std::string> bandFields(bool octaves) {
    std::vector<std::string> fields;
    if (octaves)
        for (const char* band : {"125", "250", "500", "1000", "2000", "4000"})
            fields.push_back(std::string("f") + band + "_o");
    for (const char* band : {"100", "125", "160", "200", "250", "315", "400", "500", "630", "800", "1000",
                             "1250", "1600", "2000", "2500", "3150", "4000", "5000"})
        fields.push_back(std::string("f") + band + "_t");
    return fields;
}

TEST(Connector, BindsEveryRecordClassToItsTable) {
    struct Expected {
        std::string recordClass;
        std::string table;
        std::vector<std::string> fields;                        // besides the key and the band fields
        std::vector<std::pair<std::string, std::string>> links; // name, column
        int bands;                                              // 0, 18 or 24
    };
    const std::vector<Expected> expected{
        {"Zleceniodawcy", "zleceniodawcy", {"nazwa", "adres"}, {}, 0},
        {"Materialy",
         "materialy",
         {"nazwa", "typ_materialu_id", "producent_id", "opis_materialu", "dlugosc", "szerokosc", "wysokosc"},
         {{"zleceniodawcy", "producent_id"}, {"typmaterialu", "typ_materialu_id"}},
         0},
        {"Pomiary",
         "pomiary",
         {"zleceniodawca_id", "typ_raportu_id", "temperatura_z_probka", "temperatura_bez_probki",
          "wilgotnosc_z_probka", "wilgotnosc_bez_probki", "data_pomiaru", "typ_montazu", "opis_montazu",
          "liczba_elementow", "pole_powierzchni_probki"},
         {{"zleceniodawcy", "zleceniodawca_id"}, {"typraportu", "typ_raportu_id"}},
         0},
        {"WynikiPoglosowaAlpha",
         "wyniki_poglosowa_alpha",
         {"pomiar_id", "material_id", "klasa_pochlaniania_id", "klasa_ekranu_id", "alpha_w",
          "alpha_w_ksztalt", "dl_alpha", "fotele_z_ludzmi"},
         {{"pomiary", "pomiar_id"},
          {"materialy", "material_id"},
          {"klasypochlaniania", "klasa_pochlaniania_id"},
          {"klasyekrany", "klasa_ekranu_id"}},
         24},
        {"WynikiPoglosowaA",
         "wyniki_poglosowa_a",
         {"pomiar_id", "material_id", "fotele_z_ludzmi"},
         {{"pomiary", "pomiar_id"}, {"materialy", "material_id"}},
         24},
        {"WynikiImpedancyjnaAlpha",
         "wyniki_impedancyjna_alpha",
         {"pomiar_id", "material_id"},
         {{"pomiary", "pomiar_id"}, {"materialy", "material_id"}},
         18},
        {"KlasyPochlaniania", "klasy_pochlaniania", {"klasa_pochlaniania"}, {}, 0},
        {"KlasyEkrany", "klasy_ekranow", {"klasa_ekranu"}, {}, 0},
        {"TypMaterialu", "typ_materialu", {"nazwa"}, {}, 0},
        {"TypRaportu", "typ_raportu", {"nazwa"}, {}, 0},
    };
    UnitOfWork& session = dbConnector::instance().session();
    for (const auto& e : expected) {
        const TableBinding& binding = session.binding(e.recordClass);
        EXPECT_EQ(binding.table, e.table);
        EXPECT_EQ(binding.primaryKey, "id") << e.table;
        std::vector<std::string> fields{"id"};
        fields.insert(fields.end(), e.fields.begin(), e.fields.end());
        if (e.bands)
            for (const auto& band : bandFields(e.bands == 24))
                fields.push_back(band);
        std::vector<std::string> actual;
        for (const auto& field : binding.fields) {
            actual.push_back(field.field);
            if (field.field != field.column) {
                EXPECT_EQ(field.field, "f" + field.column) << e.table;
                EXPECT_EQ(field.type, "decimal(3,2)") << e.table << "." << field.column;
            }
        }
        std::sort(actual.begin(), actual.end());
        std::sort(fields.begin(), fields.end());
        EXPECT_EQ(actual, fields) << e.table;
        std::vector<std::pair<std::string, std::string>> links;
        for (const auto& link : binding.links)
            links.emplace_back(link.name, link.column);
        auto expectedLinks = e.links;
        std::sort(links.begin(), links.end());
        std::sort(expectedLinks.begin(), expectedLinks.end());
        EXPECT_EQ(links, expectedLinks) << e.table;
    }
}

} // namespace
} // namespace sonavel
