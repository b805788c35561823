#pragma once

#include "db/connection.h"
#include "db/database_settings.h"
#include "support/recording_dialogs.h"
#include "support/test_server.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace sonavel::testing {

using test::testServerSettings;

// A connection of the test's own, beside the one the code under test uses.
std::unique_ptr<Connection> helperConnection();

// Runs one statement without result rows.
void run(Connection& connection, const std::string& sql, const std::vector<Value>& parameters = {});
// The single value of a one-row, one-column query.
std::optional<std::string> scalar(Connection& connection, const std::string& sql,
                                  const std::vector<Value>& parameters = {});
std::size_t rowCount(Connection& connection, const std::string& table);
// Waits until the server has closed the connection of `threadId` (an idle one past its wait_timeout),
// watching from `watcher`; false when it is still open after 30 s.
bool untilClosedByServer(Connection& watcher, unsigned long threadId);

// Empties the data tables (results, measurements, materials, clients); the class and type tables
// keep their seed rows.
void emptyDataTables(Connection& connection);

using test::installRecordingDialogs;
using test::RecordingDialogs;

// A test with the test server's data tables emptied and recording dialogs installed.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override;

    std::unique_ptr<Connection> helper;
    RecordingDialogs* answers = nullptr;
};

} // namespace sonavel::testing
