#pragma once

#include "platform/dialogs.h"

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace sonavel {

// The choice between the listed rows of a table and a new record: a list box of the rows' texts
// beside the new record's text, "Wybierz istniejący wpis" and "Wybierz nowy wpis".
class SwitchDbEntryDialog : public QDialog {
    Q_OBJECT
public:
    SwitchDbEntryDialog(QWidget* parent, const std::vector<std::string>& results, const std::string& entry);

    // Stores the choice and closes the dialog.
    void send_entry(std::optional<std::size_t> selected_item, bool is_new);

    // The chosen listed row; nothing when the new record or nothing was chosen.
    std::optional<std::size_t> selected_item() const { return selectedItem_; }
    bool is_new() const { return isNew_; }
    EntryChoice choice() const;

    QListWidget* list() const { return list_; }
    QLabel* entryLabel() const { return entryLabel_; }
    QPushButton* existingButton() const { return existing_; }
    QPushButton* newButton() const { return new_; }

    // Opens the dialog as the child of a hidden main window and waits until it is closed.
    static EntryChoice choose(const std::vector<std::string>& rows, const std::string& newEntry);

private:
    void chooseExisting();

    QListWidget* list_;
    QLabel* entryLabel_;
    QPushButton* existing_;
    QPushButton* new_;
    std::optional<std::size_t> selectedItem_;
    bool isNew_ = false;
};

} // namespace sonavel
