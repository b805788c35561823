/*
 * Wraps another Dialogs object and forwards every call to it unchanged, with one side effect in
 * openFile. There, the first non-empty choice made under the "*.xlsm" filter takes a JobLock on
 * that file's folder. The lock is held in lock_ for as long as the wrapper lives, so it is
 * released only when the stage's dialogs are destroyed.
 */
#include "app/stage_job_lock.h"

#include <filesystem>

namespace sonavel {

JobLockingDialogs::JobLockingDialogs(std::unique_ptr<Dialogs> inner) : inner_(std::move(inner)) {}

std::string JobLockingDialogs::openFile(const FileRequest& request) {
    std::string chosen = inner_->openFile(request);
    // Only the first workbook chosen takes the lock; later picks keep the first lock. A cancelled
    // dialog returns an empty string and locks nothing.
    if (!lock_ && !chosen.empty() && request.filter.pattern == "*.xlsm") {
        std::filesystem::path folder = std::filesystem::path(chosen).parent_path();
        // A bare file name such as "wyniki.xlsm" has an empty parent path, so "." is locked
        // instead. If the JobLock constructor throws, lock_ stays empty and the chosen path is
        // never returned.
        lock_.emplace(folder.empty() ? std::filesystem::path(".") : folder);
    }
    return chosen;
}

std::vector<std::string> JobLockingDialogs::openFiles(const FileRequest& request) {
    // Choosing several files never takes the lock, even under the workbook filter.
    return inner_->openFiles(request);
}

std::string JobLockingDialogs::chooseFolder(const std::string& startFolder) {
    return inner_->chooseFolder(startFolder);
}

bool JobLockingDialogs::askYesNo(const std::string& title, const std::string& question) {
    return inner_->askYesNo(title, question);
}

bool JobLockingDialogs::askYesNoDefaultNo(const std::string& title, const std::string& question) {
    return inner_->askYesNoDefaultNo(title, question);
}

std::optional<int> JobLockingDialogs::askInteger(const std::string& title, const std::string& prompt, int min,
                                                 int max) {
    return inner_->askInteger(title, prompt, min, max);
}

std::optional<MeasurementTexts> JobLockingDialogs::confirmMeasurement(const MeasurementTexts& proposed) {
    return inner_->confirmMeasurement(proposed);
}

EntryChoice JobLockingDialogs::chooseEntry(const std::vector<std::string>& rows,
                                           const std::string& newEntry) {
    return inner_->chooseEntry(rows, newEntry);
}

void JobLockingDialogs::showError(const std::string& title, const std::string& message) {
    inner_->showError(title, message);
}

void JobLockingDialogs::showWarning(const std::string& title, const std::string& message) {
    inner_->showWarning(title, message);
}

void JobLockingDialogs::showProgress(const std::string& what, int done, int total) {
    inner_->showProgress(what, done, total);
}

void JobLockingDialogs::closeProgress() {
    inner_->closeProgress();
}

} // namespace sonavel
