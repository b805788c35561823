#pragma once

#include "helpers/database/database_connection.h"
#include "helpers/settings.h"
#include "platform/dialogs.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace sonavel::testing {

// The private test server's settings (DATABASE_URL, exported by scripts/test). Refuses any server
// that is not on this machine, since the tests empty the tables.
DatabaseSettings testServerSettings();

// A connection of the test's own, beside the one the code under test uses.
std::unique_ptr<Connection> helperConnection();

// Runs one statement without result rows.
void run(Connection& connection, const std::string& sql, const std::vector<Value>& parameters = {});
// The single value of a one-row, one-column query.
std::optional<std::string> scalar(Connection& connection, const std::string& sql,
                                  const std::vector<Value>& parameters = {});
std::size_t rowCount(Connection& connection, const std::string& table);

// Empties the data tables (results, measurements, materials, clients); the class and type tables
// keep their seed rows.
void emptyDataTables(Connection& connection);

// Dialogs answered by the test: yes/no answers in order, and one entry choice; records what was asked.
class RecordingDialogs : public Dialogs {
public:
    std::vector<bool> yesNoAnswers;
    EntryChoice entryAnswer;

    struct Question {
        std::string title;
        std::string text;
        bool defaultNo = false; // asked with "Nie" as the default button
    };
    std::vector<Question> questions;
    std::vector<std::string> entryRows;
    std::string entryNew;
    int entryCalls = 0;

    std::string openFile(const FileRequest&) override;
    std::vector<std::string> openFiles(const FileRequest&) override;
    std::string chooseFolder(const std::string&) override;
    bool askYesNo(const std::string& title, const std::string& question) override;
    bool askYesNoDefaultNo(const std::string& title, const std::string& question) override;
    std::optional<int> askInteger(const std::string&, const std::string&, int, int) override;
    std::optional<MeasurementTexts> confirmMeasurement(const MeasurementTexts&) override;
    EntryChoice chooseEntry(const std::vector<std::string>& rows, const std::string& newEntry) override;
    void showError(const std::string& title, const std::string& message) override;

    std::vector<std::string> errorsShown;

private:
    bool answer(Question question);
};

// Installs RecordingDialogs for the test and gives access to them.
RecordingDialogs& installRecordingDialogs();

// A test with the test server's data tables emptied and recording dialogs installed.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override;

    std::unique_ptr<Connection> helper;
    RecordingDialogs* answers = nullptr;
};

} // namespace sonavel::testing
