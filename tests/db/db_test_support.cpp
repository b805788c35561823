#include "db_test_support.h"

#include "helpers/database/database_error.h"

#include <stdexcept>

namespace sonavel::testing {

DatabaseSettings testServerSettings() {
    const DatabaseSettings settings = databaseSettings();
    if (settings.host != "127.0.0.1" && settings.host != "localhost" && settings.host != "::1")
        throw std::runtime_error("the database tests empty tables: run them only against a private server on "
                                 "this machine (scripts/test), not " +
                                 settings.maskedUrl());
    return settings;
}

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

std::string RecordingDialogs::openFile(const FileRequest&) {
    throw std::logic_error("unexpected file chooser");
}
std::vector<std::string> RecordingDialogs::openFiles(const FileRequest&) {
    throw std::logic_error("unexpected file chooser");
}
std::string RecordingDialogs::chooseFolder(const std::string&) {
    throw std::logic_error("unexpected folder chooser");
}
std::optional<int> RecordingDialogs::askInteger(const std::string&, const std::string&, int, int) {
    throw std::logic_error("unexpected number question");
}
std::optional<MeasurementTexts> RecordingDialogs::confirmMeasurement(const MeasurementTexts&) {
    throw std::logic_error("unexpected confirmation window");
}

bool RecordingDialogs::answer(Question question) {
    questions.push_back(std::move(question));
    if (questions.size() > yesNoAnswers.size())
        throw std::logic_error("a question the test did not expect: " + questions.back().text);
    return yesNoAnswers[questions.size() - 1];
}

bool RecordingDialogs::askYesNo(const std::string& title, const std::string& question) {
    return answer({title, question, false});
}

bool RecordingDialogs::askYesNoDefaultNo(const std::string& title, const std::string& question) {
    return answer({title, question, true});
}

void RecordingDialogs::showError(const std::string& title, const std::string& message) {
    errorsShown.push_back(title + ": " + message);
}

EntryChoice RecordingDialogs::chooseEntry(const std::vector<std::string>& rows, const std::string& newEntry) {
    ++entryCalls;
    entryRows = rows;
    entryNew = newEntry;
    return entryAnswer;
}

RecordingDialogs& installRecordingDialogs() {
    auto dialogs = std::make_unique<RecordingDialogs>();
    RecordingDialogs& installed = *dialogs;
    installDialogs(std::move(dialogs));
    return installed;
}

void DatabaseTest::SetUp() {
    helper = helperConnection();
    emptyDataTables(*helper);
    answers = &installRecordingDialogs();
}

} // namespace sonavel::testing
