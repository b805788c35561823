#pragma once

#include "platform/dialogs.h"

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace sonavel::test {

// Dialogs answered by the test. Each question takes the next answer queued for its kind and records
// what was asked, so a test can check both the order of the windows and their texts. A question
// without an answer fails the test through an exception, so an unexpected window never passes
// unnoticed; `everyYesNo` answers every yes/no question the queue does not.
class RecordingDialogs : public Dialogs {
public:
    RecordingDialogs() = default;
    explicit RecordingDialogs(bool everyYesNo) : everyYesNo(everyYesNo) {}

    std::deque<std::string> fileAnswers;
    std::deque<std::vector<std::string>> photoAnswers; // several files at once
    std::deque<std::optional<MeasurementTexts>> confirmAnswers;
    std::deque<bool> yesNoAnswers;
    std::optional<bool> everyYesNo;
    EntryChoice entryAnswer; // every entry choice; by default the dialog is closed without a choice

    struct Question {
        std::string title;
        std::string text;
        bool defaultNo = false; // asked with "Nie" as the default button
    };

    std::vector<FileRequest> fileRequests;
    std::vector<FileRequest> photoRequests;
    std::vector<MeasurementTexts> confirmProposals;
    std::vector<Question> questions;
    std::vector<std::string> entryRows; // of the last entry choice
    std::string entryNew;
    int entryCalls = 0;
    std::vector<std::string> errorsShown; // "title: message"
    std::vector<std::pair<std::string, std::string>> warnings;
    std::vector<std::string> order; // "file", "photos", "confirm", "yesno", "entry" in the order asked
    // Questions and progress as text: "ask <title> | <question>", "progress <what> <done>/<total>"
    // (a repeated state, which keeps the window alive while the engine runs, once), "close".
    std::vector<std::string> events;
    // What the progress window named, each document once in a row.
    std::vector<std::string> progress;

    std::string openFile(const FileRequest& request) override {
        fileRequests.push_back(request);
        order.push_back("file");
        return next(fileAnswers, "openFile");
    }
    std::vector<std::string> openFiles(const FileRequest& request) override {
        photoRequests.push_back(request);
        order.push_back("photos");
        return next(photoAnswers, "openFiles");
    }
    std::string chooseFolder(const std::string&) override { throw unexpected("chooseFolder"); }
    bool askYesNo(const std::string& title, const std::string& question) override {
        return answer({title, question, false});
    }
    bool askYesNoDefaultNo(const std::string& title, const std::string& question) override {
        return answer({title, question, true});
    }
    std::optional<int> askInteger(const std::string&, const std::string&, int, int) override {
        throw unexpected("askInteger");
    }
    std::optional<MeasurementTexts> confirmMeasurement(const MeasurementTexts& proposed) override {
        confirmProposals.push_back(proposed);
        order.push_back("confirm");
        return next(confirmAnswers, "confirmMeasurement");
    }
    EntryChoice chooseEntry(const std::vector<std::string>& rows, const std::string& newEntry) override {
        order.push_back("entry");
        ++entryCalls;
        entryRows = rows;
        entryNew = newEntry;
        return entryAnswer;
    }
    void showError(const std::string& title, const std::string& message) override {
        errorsShown.push_back(title + ": " + message);
    }
    void showWarning(const std::string& title, const std::string& message) override {
        warnings.emplace_back(title, message);
    }
    void showProgress(const std::string& what, int done, int total) override {
        const std::string event =
            "progress " + what + " " + std::to_string(done) + "/" + std::to_string(total);
        if (events.empty() || events.back() != event)
            events.push_back(event);
        if (progress.empty() || progress.back() != what)
            progress.push_back(what);
    }
    void closeProgress() override { events.push_back("close"); }

private:
    bool answer(Question question) {
        events.push_back("ask " + question.title + " | " + question.text);
        order.push_back("yesno");
        questions.push_back(std::move(question));
        if (yesNoAnswers.empty() && everyYesNo)
            return *everyYesNo;
        if (yesNoAnswers.empty())
            throw std::logic_error("a question the test did not expect: " + questions.back().text);
        return next(yesNoAnswers, "askYesNo");
    }
    template <typename T> static T next(std::deque<T>& answers, const char* what) {
        if (answers.empty())
            throw std::logic_error(std::string("no answer queued for ") + what);
        T answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
    static std::logic_error unexpected(const char* what) {
        return std::logic_error(std::string("the test expected no ") + what);
    }
};

// Installs recording dialogs as the process's dialogs and gives access to them.
inline RecordingDialogs&
installRecordingDialogs(std::unique_ptr<RecordingDialogs> dialogs = std::make_unique<RecordingDialogs>()) {
    RecordingDialogs& installed = *dialogs;
    installDialogs(std::move(dialogs));
    return installed;
}

} // namespace sonavel::test
