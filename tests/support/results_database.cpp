#include "support/results_database.h"

#include "db/database_error.h"
#include "support/sql_script.h"
#include "support/test_server.h"
#include "support/whole_files.h"

#include <QUrl>
#include <QtGlobal>
#include <atomic>
#include <unistd.h>

namespace sonavel::test {
namespace fs = std::filesystem;

ResultsDatabase::ResultsDatabase(bool seeded) {
    static std::atomic<int> counter{0};
    const DatabaseSettings settings = testServerSettings();
    name_ = settings.database + "_wyniki_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    server_ = std::make_unique<Connection>(settings);
    server_->prepare("DROP DATABASE IF EXISTS " + quoteIdentifier(name_))->execute({});
    server_
        ->prepare("CREATE DATABASE " + quoteIdentifier(name_) +
                  " CHARACTER SET utf8mb4 COLLATE utf8mb4_polish_ci")
        ->execute({});
    // The test server's own URL with the new database as its path: user and password stay as they were given.
    QUrl url(qEnvironmentVariable("DATABASE_URL"));
    url.setPath("/" + QString::fromStdString(name_));
    url_ = url.toString(QUrl::FullyEncoded).toStdString();
    helper_ = std::make_unique<Connection>(parseDatabaseUrl(url_));
    runSqlScript(*helper_, readWhole(fs::path(SONAVEL_SOURCE_DIR) / "db" / "schema.sql"));
    if (seeded)
        runSqlScript(*helper_, readWhole(fs::path(SONAVEL_FIXTURES_DIR) / "results" / "seed.sql"));
}

ResultsDatabase::~ResultsDatabase() {
    helper_.reset();
    try {
        server_->prepare("DROP DATABASE IF EXISTS " + quoteIdentifier(name_))->execute({});
    } catch (const std::exception&) {
        // A server that went away takes the database with it when the test run ends.
    }
}

} // namespace sonavel::test
