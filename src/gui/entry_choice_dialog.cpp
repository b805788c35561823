/*
 * Builds the dialog that asks whether a record matches one of the listed rows or is new, and keeps
 * the answer for choice(). The list shows the rows' texts with the first row preselected, and the
 * new record's text stands beside it. Both buttons lead to send_entry, which keeps only the first
 * answer, disables both buttons and accepts. choose wraps the whole exchange and returns a default
 * EntryChoice when the dialog is closed without pressing a button.
 */
#include "gui/entry_choice_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace sonavel {

SwitchDbEntryDialog::SwitchDbEntryDialog(QWidget* parent, const std::vector<std::string>& results,
                                         const std::string& entry)
    : QDialog(parent), list_(new QListWidget(this)),
      entryLabel_(new QLabel(QString::fromStdString(entry), this)),
      existing_(new QPushButton("Wybierz istniejący wpis", this)),
      new_(new QPushButton("Wybierz nowy wpis", this)) {
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // frameWidth covers one side of the border, so it is counted twice.
    const int frame = 2 * list_->frameWidth();
    // The list is wide enough for 100 digit widths of its font plus its frame.
    list_->setMinimumWidth(100 * list_->fontMetrics().horizontalAdvance(QLatin1Char('0')) + frame);
    for (const auto& text : results)
        list_->addItem(QString::fromStdString(text));
    // Untouched, the active row is the first one.
    if (list_->count() > 0)
        list_->setCurrentRow(0);
    entryLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text, so markup characters in the record's text appear exactly as typed.
    entryLabel_->setTextFormat(Qt::PlainText);

    auto* grid = new QGridLayout(this);
    grid->addWidget(list_, 0, 0);
    grid->addWidget(entryLabel_, 0, 1);
    grid->addWidget(existing_, 1, 0);
    grid->addWidget(new_, 1, 1);

    connect(existing_, &QPushButton::clicked, this, &SwitchDbEntryDialog::chooseExisting);
    // A new record refers to no row, so no index is passed.
    connect(new_, &QPushButton::clicked, this, [this] { send_entry(std::nullopt, true); });
}

void SwitchDbEntryDialog::chooseExisting() {
    const int row = list_->currentRow();
    // With an empty list there is nothing to choose: the dialog stays open.
    if (row < 0)
        return;
    send_entry(static_cast<std::size_t>(row), false);
}

void SwitchDbEntryDialog::send_entry(std::optional<std::size_t> selected_item, bool is_new) {
    // The first press decides: a second one, queued while the first closes the dialog, changes nothing.
    if (!existing_->isEnabled())
        return;
    existing_->setEnabled(false);
    new_->setEnabled(false);
    selectedItem_ = selected_item;
    isNew_ = is_new;
    accept();
}

EntryChoice SwitchDbEntryDialog::choice() const {
    // A new record takes precedence over any stored row; the index 0 that goes with it means
    // nothing.
    if (isNew_)
        return {EntryChoice::Kind::New, 0};
    if (selectedItem_)
        return {EntryChoice::Kind::Existing, *selectedItem_};
    // Reached only when the dialog closed without pressing a button.
    return {};
}

EntryChoice SwitchDbEntryDialog::choose(const std::vector<std::string>& rows, const std::string& newEntry) {
    // Declared before the dialog so that it is destroyed after it; destroying the parent first
    // would delete the stack-owned dialog through Qt's parent ownership.
    QWidget hiddenMainWindow;
    SwitchDbEntryDialog dialog(&hiddenMainWindow, rows, newEntry);
    dialog.exec();
    return dialog.choice();
}

} // namespace sonavel
