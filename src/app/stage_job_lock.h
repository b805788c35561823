#pragma once

#include "platform/dialogs.h"
#include "platform/job_lock.h"

#include <memory>
#include <optional>

namespace sonavel {

// Stage 3 learns which job it works on only when the operator picks the results workbook, which
// both kinds ask for first ("*.xlsm"). These dialogs take the lock of that workbook's folder at that
// moment, before the kind reads anything, so a stage 3 next to another stage on the same job ends at
// once with an error report; stage 2 locks the same file itself once its files are chosen. Every
// question and message goes on to the stage's own dialogs unchanged (a question with "Nie" as its
// default keeps it).
class JobLockingDialogs final : public Dialogs {
public:
    explicit JobLockingDialogs(std::unique_ptr<Dialogs> inner);

    std::string openFile(const FileRequest& request) override;
    std::vector<std::string> openFiles(const FileRequest& request) override;
    std::string chooseFolder(const std::string& startFolder) override;
    bool askYesNo(const std::string& title, const std::string& question) override;
    bool askYesNoDefaultNo(const std::string& title, const std::string& question) override;
    std::optional<int> askInteger(const std::string& title, const std::string& prompt, int min,
                                  int max) override;
    std::optional<MeasurementTexts> confirmMeasurement(const MeasurementTexts& proposed) override;
    EntryChoice chooseEntry(const std::vector<std::string>& rows, const std::string& newEntry) override;
    void showError(const std::string& title, const std::string& message) override;
    void showWarning(const std::string& title, const std::string& message) override;
    void showProgress(const std::string& what, int done, int total) override;
    void closeProgress() override;

private:
    std::unique_ptr<Dialogs> inner_;
    std::optional<JobLock> lock_;
};

} // namespace sonavel
