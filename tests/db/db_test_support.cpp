#include "db_test_support.h"

#include "db/database_error.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace sonavel::testing {

std::unique_ptr<Connection> helperConnection() {
    return std::make_unique<Connection>(testServerSettings());
}

void run(Connection& connection, const std::string& sql, const std::vector<Value>& parameters) {
    connection.prepare(sql)->execute(parameters);
}

std::optional<std::string> scalar(Connection& connection, const std::string& sql,
                                  const std::vector<Value>& parameters) {
    const auto rows = connection.select(sql, parameters);
    if (rows.size() != 1 || rows.front().size() != 1)
        throw std::runtime_error("expected one value from: " + sql);
    return rows.front().front();
}

std::size_t rowCount(Connection& connection, const std::string& table) {
    return std::stoul(scalar(connection, "SELECT COUNT(*) FROM " + quoteIdentifier(table)).value());
}

bool untilClosedByServer(Connection& watcher, unsigned long threadId) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (scalar(watcher, "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = ?",
                  {static_cast<std::int64_t>(threadId)}) != "0") {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void emptyDataTables(Connection& connection) {
    for (const char* table : {"wyniki_poglosowa_alpha", "wyniki_poglosowa_a", "wyniki_impedancyjna_alpha",
                              "pomiary", "materialy", "zleceniodawcy"})
        run(connection, std::string("DELETE FROM ") + quoteIdentifier(table));
}

void DatabaseTest::SetUp() {
    helper = helperConnection();
    emptyDataTables(*helper);
    answers = &installRecordingDialogs();
}

} // namespace sonavel::testing
