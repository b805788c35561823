#pragma once

#include "platform/dialogs.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace sonavel {

// Answers every dialog from a JSON answer file, in order, so that a stage runs unattended.
// The file holds a list; each answer names its dialog ("file", "files", "folder", "yesno",
// "integer", "confirm", "entry"), may state what the request must look like ("title", "filter",
// "start") and gives the "answer" (null: cancelled). Relative paths in answers count from the
// answer file's folder. A request that does not match the next answer, or that finds no answer
// left, fails the stage with StageError.
class ScriptedDialogs final : public Dialogs {
public:
    // Throws StageError naming the file when it cannot be read or is not such a list.
    // With a trace file, every dialog asked is appended to it as one JSON line.
    explicit ScriptedDialogs(const std::filesystem::path& answerFile, std::filesystem::path traceFile = {});
    ~ScriptedDialogs() override;

    std::string openFile(const FileRequest& request) override;
    std::vector<std::string> openFiles(const FileRequest& request) override;
    std::string chooseFolder(const std::string& startFolder) override;
    bool askYesNo(const std::string& title, const std::string& question) override;
    // The request also holds "default": "Nie", which an answer file may state.
    bool askYesNoDefaultNo(const std::string& title, const std::string& question) override;
    std::optional<int> askInteger(const std::string& title, const std::string& prompt, int min,
                                  int max) override;
    std::optional<MeasurementTexts> confirmMeasurement(const MeasurementTexts& proposed) override;
    EntryChoice chooseEntry(const std::vector<std::string>& rows, const std::string& newEntry) override;

private:
    // Traces the request, checks the next answer against it and returns its "answer".
    nlohmann::json next(const nlohmann::json& request);
    bool yesNo(const nlohmann::json& request);
    std::string resolvePath(const nlohmann::json& answer, std::string_view what) const;
    [[noreturn]] void fail(const std::string& message) const;
    void trace(const nlohmann::json& request) const;

    std::filesystem::path answerFile_;
    std::filesystem::path baseFolder_;
    std::filesystem::path traceFile_;
    std::unique_ptr<nlohmann::json> answers_; // kept out of this header, which many files include
    std::size_t position_ = 0;
};

// The scripted dialogs named by SONAVEL_ANSWERS, tracing to SONAVEL_TRACE when that is set;
// nothing when SONAVEL_ANSWERS is unset or empty.
std::unique_ptr<Dialogs> scriptedDialogsFromEnvironment();

} // namespace sonavel
