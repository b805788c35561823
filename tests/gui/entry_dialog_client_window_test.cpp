#include "app/client_window.h"
#include "db/connection.h"
#include "db/connector.h"
#include "db/database_settings.h"
#include "gui/qt_dialogs.h"
#include "support/event_loop.h"

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <functional>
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
        connection_ = std::make_unique<Connection>(own());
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
    // Another session's table lock keeps the insertion's reads waiting.
    void lockClients() {
        locker_ = std::make_unique<Connection>(own());
        locker_->prepare("LOCK TABLES zleceniodawcy WRITE")->execute({});
    }
    void unlockClients() {
        locker_->prepare("UNLOCK TABLES")->execute({});
        locker_.reset();
    }
    // Whether the server still holds the session of `threadId` (an idle one goes past its wait_timeout).
    bool sessionOpen(unsigned long threadId) {
        const std::vector<TextRow> rows =
            connection_->select("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = ?",
                                {static_cast<std::int64_t>(threadId)});
        return rows.empty() || rows.front().front() != "0";
    }

private:
    DatabaseSettings own() const {
        DatabaseSettings settings = settings_;
        settings.database = name_;
        return settings;
    }

    DatabaseSettings settings_;
    std::string name_;
    std::unique_ptr<Connection> connection_;
    std::unique_ptr<Connection> locker_;
};

QPushButton* addButton(ClientWindow& window) {
    for (auto* button : window.findChildren<QPushButton*>())
        if (button->text() == "Dodaj")
            return button;
    return nullptr;
}

using test::waitUntil;

// Closes every message box that the insertion shows, keeping its text.
class MessageBoxes {
public:
    MessageBoxes() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text().toStdString());
                box->accept();
            }
        });
        timer_.start();
    }
    std::vector<std::string> texts;

private:
    QTimer timer_;
};

// Runs the press and waits until the insertion it started has ended; returns the console output.
std::pair<std::string, std::string> press(ClientWindow& window) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    addButton(window)->click();
    EXPECT_TRUE(waitUntil([&] { return !window.busy(); }));
    return {::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
}

// The process has one connector, so the cases run in this order: unreachable first (a failed
// connection keeps nothing), then the reachable database.
TEST(ClientWindowDatabase, DodajStoresTheClientOrKeepsTheWindowOpenAfterAnError) {
    OwnDatabase database;
    installDialogs(std::make_unique<QtDialogs>());
    MessageBoxes boxes;
    const std::string savedUrl = std::getenv("DATABASE_URL");
    QWidget main;

    setenv("DATABASE_URL", database.url(database.port() - 1).c_str(), 1);
    ClientWindow unreachable(&main);
    unreachable.setAttribute(Qt::WA_DeleteOnClose, false);
    unreachable.show();
    std::string report = press(unreachable).second;
    EXPECT_NE(report.find("Nie można połączyć się z bazą danych"), std::string::npos) << report;
    EXPECT_TRUE(unreachable.isVisible());
    EXPECT_TRUE(addButton(unreachable)->isEnabled());
    // The error is also shown in a message box, not only on the console.
    ASSERT_TRUE(waitUntil([&] { return boxes.texts.size() == 1; }));
    EXPECT_NE(boxes.texts[0].find("Nie można połączyć się z bazą danych"), std::string::npos)
        << boxes.texts[0];

    setenv("DATABASE_URL", database.url(database.port()).c_str(), 1);
    // A name the column cannot hold: the commit is refused, the window stays open.
    unreachable.nameBox()->setPlainText(QString(70000, 'x'));
    report = press(unreachable).second;
    EXPECT_NE(report.find("zleceniodawcy"), std::string::npos);
    EXPECT_TRUE(unreachable.isVisible());
    EXPECT_TRUE(database.clients().empty());
    EXPECT_TRUE(waitUntil([&] { return boxes.texts.size() == 2; }));

    // Untouched boxes store the pre-filled texts without their line feeds, and the window closes.
    ClientWindow window(&main);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    const std::string printed = press(window).first;
    EXPECT_EQ(printed.rfind("Dodano wpis do bazy danych:\n", 0), 0u) << printed;
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(database.clients(), (std::vector<TextRow>{{"Nazwa klienta", "Adres klienta"}}));

    // While the server keeps the insertion waiting, the launcher stays responsive, the window shows
    // that it works, and a second press starts nothing.
    ClientWindow waiting(&main);
    waiting.setAttribute(Qt::WA_DeleteOnClose, false);
    waiting.show();
    waiting.nameBox()->setPlainText("Laboratorium Akustyczne");
    database.lockClients();
    ::testing::internal::CaptureStdout();
    addButton(waiting)->click();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    EXPECT_TRUE(waitUntil([&] { return ticks >= 20; }));
    EXPECT_TRUE(waiting.busy());
    EXPECT_FALSE(addButton(waiting)->isEnabled());
    EXPECT_EQ(waiting.cursor().shape(), Qt::BusyCursor);
    addButton(waiting)->click();
    waiting.close();
    EXPECT_TRUE(waiting.isVisible());
    database.unlockClients();
    EXPECT_TRUE(waitUntil([&] { return !waiting.isVisible(); }));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(database.clients().size(), 2u);

    // After the server closed the idle connection, "Dodaj" still works.
    dbConnector::instance().session().connection().prepare("SET SESSION wait_timeout = 1")->execute({});
    const auto idleThread = dbConnector::instance().session().connection().threadId();
    EXPECT_TRUE(waitUntil([&] {
        QThread::msleep(20);
        return !database.sessionOpen(idleThread);
    }));
    ClientWindow afterIdle(&main);
    afterIdle.setAttribute(Qt::WA_DeleteOnClose, false);
    afterIdle.show();
    afterIdle.nameBox()->setPlainText("Zupełnie inna firma");
    press(afterIdle);
    EXPECT_FALSE(afterIdle.isVisible());
    EXPECT_NE(dbConnector::instance().session().connection().threadId(), idleThread);
    EXPECT_EQ(database.clients().size(), 3u);
    EXPECT_EQ(boxes.texts.size(), 2u);
    setenv("DATABASE_URL", savedUrl.c_str(), 1);
}

} // namespace
} // namespace sonavel
