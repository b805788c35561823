#pragma once

// SQL scripts run statement by statement through the program's own connection (which prepares every
// statement): the reference schema and the seeds of the tests and benchmarks.

#include "db/connection.h"

#include <string>
#include <string_view>
#include <vector>

namespace sonavel::test {

// The statements of an SQL script, split at each ';' that stands outside quotes; "-- " comments dropped.
std::vector<std::string> sqlStatements(std::string_view script);
void runSqlScript(Connection& connection, std::string_view script);

} // namespace sonavel::test
