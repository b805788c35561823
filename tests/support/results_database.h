#pragma once

// A results database of the test's own on the private test server, with the reference schema and the
// committed seed of filed results (fixtures/results/seed.sql): the tests of the results browser read
// it while other tests empty the shared database's tables. The server's user may create databases whose
// names begin with its own database's name.

#include "db/connection.h"
#include "db/database_settings.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sonavel::test {

class ResultsDatabase {
public:
    // Creates the database, then its tables from db/schema.sql; with `seeded` also the seed's rows.
    explicit ResultsDatabase(bool seeded = true);
    // Drops the database; never throws.
    ~ResultsDatabase();

    ResultsDatabase(const ResultsDatabase&) = delete;
    ResultsDatabase& operator=(const ResultsDatabase&) = delete;

    // Its DATABASE_URL, for the code under test and for child processes.
    const std::string& url() const { return url_; }
    DatabaseSettings settings() const { return parseDatabaseUrl(url_); }
    // A connection of the test's own to it.
    Connection& helper() { return *helper_; }

private:
    std::string name_;
    std::string url_;
    std::unique_ptr<Connection> server_;
    std::unique_ptr<Connection> helper_;
};

} // namespace sonavel::test
