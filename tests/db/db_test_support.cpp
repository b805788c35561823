#include "db_test_support.h"

#include "db/database_error.h"

#include <stdexcept>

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
