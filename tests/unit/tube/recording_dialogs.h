#pragma once

#include "platform/dialogs.h"

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sonavel::test {

// Answers the tube kind's questions from queues and records what was asked, so a test can check
// both the order of the windows and their titles and filters. A question without a queued answer
// fails the test through an exception.
class RecordingDialogs : public Dialogs {
public:
    std::deque<std::string> fileAnswers;
    std::deque<std::vector<std::string>> photoAnswers;
    std::deque<std::optional<MeasurementTexts>> confirmAnswers;
    std::deque<bool> yesNoAnswers;

    std::vector<FileRequest> fileRequests;
    std::vector<FileRequest> photoRequests;
    std::vector<MeasurementTexts> confirmProposals;
    std::vector<std::string> order; // "file", "photos", "confirm", "yesno" in the order asked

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
    std::string chooseFolder(const std::string&) override {
        throw std::logic_error("unexpected chooseFolder");
    }
    bool askYesNo(const std::string&, const std::string&) override {
        order.push_back("yesno");
        return next(yesNoAnswers, "askYesNo");
    }
    std::optional<int> askInteger(const std::string&, const std::string&, int, int) override {
        throw std::logic_error("unexpected askInteger");
    }
    std::optional<MeasurementTexts> confirmMeasurement(const MeasurementTexts& proposed) override {
        confirmProposals.push_back(proposed);
        order.push_back("confirm");
        return next(confirmAnswers, "confirmMeasurement");
    }
    EntryChoice chooseEntry(const std::vector<std::string>&, const std::string&) override {
        throw std::logic_error("unexpected chooseEntry");
    }

private:
    template <typename T> static T next(std::deque<T>& answers, const char* what) {
        if (answers.empty())
            throw std::logic_error(std::string("no answer queued for ") + what);
        T answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
};

} // namespace sonavel::test
