#pragma once

#include "platform/dialogs.h"

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace sonavel {

// Asks for a whole number from min to max. OK stays disabled while the entry is not such a number,
// so with an empty range (max < min) only Cancel ends the dialog.
class BoundedIntegerDialog : public QDialog {
    Q_OBJECT
public:
    BoundedIntegerDialog(const QString& title, const QString& prompt, int min, int max,
                         QWidget* parent = nullptr);

    void setText(const QString& text);
    bool acceptable() const;
    // The entered number when it lies within the bounds.
    std::optional<int> value() const;

private:
    void updateState();

    int min_;
    int max_;
    QLineEdit* entry_;
    QLabel* hint_;
    QPushButton* ok_;
};

// The dialogs of a stage shown as real Qt windows.
class QtDialogs final : public Dialogs {
public:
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
    void showProgress(const std::string& what, int done, int total) override;
    void closeProgress() override;
};

} // namespace sonavel
