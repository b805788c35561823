#include "helpers/database/database_connection.h"
#include "helpers/settings.h"
#include "launcher/client_window.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace sonavel {
namespace {

// A database of the test's own on the private test server (DATABASE_URL of scripts/test), so that
// the database tests running beside this program see none of its rows.
class OwnDatabase {
public:
    OwnDatabase()
        : settings_(databaseSettings()), name_(settings_.database + "_okno_" + std::to_string(::getpid())) {
        Connection server(settings_);
        server.prepare("CREATE DATABASE " + quoteIdentifier(name_) + " CHARACTER SET utf8mb4")->execute({});
        DatabaseSettings own = settings_;
        own.database = name_;
        connection_ = std::make_unique<Connection>(own);
        std::ifstream in(std::string(SONAVEL_SOURCE_DIR) + "/db/schema.sql");
        std::string statement;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("--", 0) == 0)
                continue;
            statement += line + "\n";
            if (!line.empty() && line.back() == ';') {
                connection_->prepare(statement.substr(0, statement.rfind(';')))->execute({});
                statement.clear();
            }
        }
    }
    ~OwnDatabase() {
        connection_.reset();
        Connection server(settings_);
        server.prepare("DROP DATABASE IF EXISTS " + quoteIdentifier(name_))->execute({});
    }
    std::string url(unsigned port) const {
        return "mysql://" + settings_.user + ":" + settings_.password + "@" + settings_.host + ":" +
               std::to_string(port) + "/" + name_;
    }
    unsigned port() const { return settings_.port; }
    std::vector<TextRow> clients() {
        return connection_->select("SELECT nazwa, adres FROM zleceniodawcy ORDER BY id");
    }

private:
    DatabaseSettings settings_;
    std::string name_;
    std::unique_ptr<Connection> connection_;
};

QPushButton* addButton(ClientWindow& window) {
    for (auto* button : window.findChildren<QPushButton*>())
        if (button->text() == "Dodaj")
            return button;
    return nullptr;
}

// The process has one connector, so the cases run in this order: unreachable first (a failed
// connection keeps nothing), then the reachable database.
TEST(ClientWindowDatabase, DodajStoresTheClientOrKeepsTheWindowOpenAfterAnError) {
    OwnDatabase database;
    const std::string savedUrl = std::getenv("DATABASE_URL");
    QWidget main;

    setenv("DATABASE_URL", database.url(database.port() - 1).c_str(), 1);
    ClientWindow unreachable(&main);
    unreachable.setAttribute(Qt::WA_DeleteOnClose, false);
    unreachable.show();
    ::testing::internal::CaptureStderr();
    addButton(unreachable)->click();
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("Nie można połączyć się z bazą danych"), std::string::npos) << report;
    EXPECT_TRUE(unreachable.isVisible());

    setenv("DATABASE_URL", database.url(database.port()).c_str(), 1);
    // A name the column cannot hold: the commit is refused, the window stays open.
    unreachable.nameBox()->setPlainText(QString(70000, 'x'));
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    addButton(unreachable)->click();
    ::testing::internal::GetCapturedStdout();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("zleceniodawcy"), std::string::npos);
    EXPECT_TRUE(unreachable.isVisible());
    EXPECT_TRUE(database.clients().empty());

    // Untouched boxes store the pre-filled texts without their line feeds, and the window closes.
    ClientWindow window(&main);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    ::testing::internal::CaptureStdout();
    addButton(window)->click();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("Dodano wpis do bazy danych:\n", 0), 0u) << printed;
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(database.clients(), (std::vector<TextRow>{{"Nazwa klienta", "Adres klienta"}}));
    setenv("DATABASE_URL", savedUrl.c_str(), 1);
}

} // namespace
} // namespace sonavel
