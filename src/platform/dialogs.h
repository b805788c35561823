#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sonavel {

// Every question a stage asks goes through this interface, never to a toolkit directly: the Qt
// implementation shows real windows, the scripted one answers from a file (SONAVEL_ANSWERS).
struct FileFilter {
    std::string label;   // "Arkusz kalkulacyjny - dane"
    std::string pattern; // "*.xlsm"
};

struct FileRequest {
    FileFilter filter;
    std::string title;       // empty: the toolkit's own title
    std::string startFolder; // empty: the toolkit's own choice
};

// The three texts of the measurement confirmation window.
struct MeasurementTexts {
    std::string name;
    std::string nameEn;
    std::string thickness;

    bool operator==(const MeasurementTexts&) const = default;
};

// The operator's choice in the entry-choice dialog.
struct EntryChoice {
    enum class Kind { None, Existing, New };
    Kind kind = Kind::None;
    std::size_t index = 0; // the chosen listed row when kind is Existing

    bool operator==(const EntryChoice&) const = default;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Single file; empty text when cancelled.
    virtual std::string openFile(const FileRequest& request) = 0;
    // Several files in the order the chooser returns them; empty when cancelled.
    virtual std::vector<std::string> openFiles(const FileRequest& request) = 0;
    // A folder; empty text when cancelled.
    virtual std::string chooseFolder(const std::string& startFolder) = 0;
    // A yes/no question whose default button (Enter) is "Tak".
    virtual bool askYesNo(const std::string& title, const std::string& question) = 0;
    // The same with "Nie" as the default button, for a question where a hurried Enter must not
    // store anything (a near duplicate). Implementations without buttons may ignore the default.
    virtual bool askYesNoDefaultNo(const std::string& title, const std::string& question) {
        return askYesNo(title, question);
    }
    // A whole number from min to max; nothing when cancelled. With max < min only Cancel ends it.
    virtual std::optional<int> askInteger(const std::string& title, const std::string& prompt, int min,
                                          int max) = 0;
    // The measurement confirmation window; the confirmed texts, or nothing when it was closed
    // without "Potwierdz".
    virtual std::optional<MeasurementTexts> confirmMeasurement(const MeasurementTexts& proposed) = 0;
    // The entry-choice dialog over the texts of the listed rows and of the new record.
    virtual EntryChoice chooseEntry(const std::vector<std::string>& rows, const std::string& newEntry) = 0;

    // An error that ends the work started by the operator, shown in a window as well as on the
    // console when the program runs with windows; scripted runs show nothing.
    virtual void showError(const std::string& /*title*/, const std::string& /*message*/) {}

    // Progress of a long run that asks nothing (typesetting); implementations may show nothing.
    virtual void showProgress(const std::string& /*what*/, int /*done*/, int /*total*/) {}
    virtual void closeProgress() {}
};

// The process's dialogs; throws std::logic_error when none were installed.
Dialogs& dialogs();
void installDialogs(std::unique_ptr<Dialogs> implementation);

} // namespace sonavel
