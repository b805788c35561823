/*
 * Implements the stage's Dialogs interface with Qt windows: file and folder choosers, yes/no
 * boxes, error and warning boxes, and a bounded integer prompt. Measurement confirmation, entry
 * choice and progress are handed to their own windows. BoundedIntegerDialog keeps OK enabled only
 * while its text parses as an integer within min to max. It rechecks on every edit and checks once
 * more on accept before closing. The two yes/no methods share one helper that labels the buttons
 * in Polish, and they differ only in the default button.
 */
#include "gui/qt_dialogs.h"

#include "gui/confirm_window.h"
#include "gui/entry_choice_dialog.h"
#include "gui/progress_window.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <charconv>
#include <stdexcept>

namespace sonavel {
namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

QString filterText(const FileFilter& filter) {
    return qt(filter.label + " (" + filter.pattern + ")");
}

// Parses the whole text. Surrounding whitespace is trimmed, then from_chars must consume every
// character: "12" gives 12, while "12a", "+5", empty text or a number beyond int all give nullopt.
std::optional<int> parseInteger(const QString& text) {
    const std::string digits = text.trimmed().toStdString();
    int value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    if (digits.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// Closing the box (Escape, the window's close control) answers "Nie".
bool askYesNoBox(const QString& title, const QString& question, QMessageBox::StandardButton defaultButton) {
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(defaultButton);
    box.setEscapeButton(QMessageBox::No);
    // Qt's own texts would be English: no Qt translations are installed with the program.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Tak"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Nie"));
    // Any result other than Yes gives false, including Escape, which is mapped to No.
    return box.exec() == QMessageBox::Yes;
}

} // namespace

BoundedIntegerDialog::BoundedIntegerDialog(const QString& title, const QString& prompt, int min, int max,
                                           QWidget* parent)
    : QDialog(parent), min_(min), max_(max), entry_(new QLineEdit(this)), hint_(new QLabel(this)) {
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(prompt, this));
    layout->addWidget(entry_);
    // With an empty range no number can pass value(), so the hint tells the user that only
    // cancelling is possible.
    hint_->setText(max < min ? QStringLiteral("Brak dozwolonych wartości: można tylko anulować.")
                             : QStringLiteral("Liczba całkowita od %1 do %2").arg(min).arg(max));
    layout->addWidget(hint_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Anuluj"));
    layout->addWidget(buttons);
    // Checked again here so that accept() never closes the dialog on an entry outside the bounds,
    // whatever emitted accepted.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (acceptable())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(entry_, &QLineEdit::textChanged, this, [this] { updateState(); });
    // Sets OK's first state. The empty entry does not parse, so OK starts disabled.
    updateState();
}

void BoundedIntegerDialog::setText(const QString& text) {
    entry_->setText(text);
}

std::optional<int> BoundedIntegerDialog::value() const {
    const auto number = parseInteger(entry_->text());
    // The bounds are inclusive: with min 1 and max 10, "10" is accepted and "11" is not.
    if (!number || *number < min_ || *number > max_)
        return std::nullopt;
    return number;
}

bool BoundedIntegerDialog::acceptable() const {
    return value().has_value();
}

void BoundedIntegerDialog::updateState() {
    ok_->setEnabled(acceptable());
}

std::string QtDialogs::openFile(const FileRequest& request) {
    // On cancel Qt returns an empty string, so the caller gets an empty path.
    return QFileDialog::getOpenFileName(nullptr, qt(request.title), qt(request.startFolder),
                                        filterText(request.filter))
        .toStdString();
}

std::vector<std::string> QtDialogs::openFiles(const FileRequest& request) {
    const QStringList chosen = QFileDialog::getOpenFileNames(
        nullptr, qt(request.title), qt(request.startFolder), filterText(request.filter));
    std::vector<std::string> paths;
    // Reserves for the chosen paths; a cancelled dialog yields an empty list.
    paths.reserve(chosen.size());
    for (const QString& path : chosen)
        paths.push_back(path.toStdString());
    return paths;
}

std::string QtDialogs::chooseFolder(const std::string& startFolder) {
    // The empty caption leaves the title to Qt; cancelling yields an empty string.
    return QFileDialog::getExistingDirectory(nullptr, QString(), qt(startFolder)).toStdString();
}

bool QtDialogs::askYesNo(const std::string& title, const std::string& question) {
    return askYesNoBox(qt(title), qt(question), QMessageBox::Yes);
}

bool QtDialogs::askYesNoDefaultNo(const std::string& title, const std::string& question) {
    return askYesNoBox(qt(title), qt(question), QMessageBox::No);
}

void QtDialogs::showError(const std::string& title, const std::string& message) {
    QMessageBox box(QMessageBox::Critical, qt(title), qt(message), QMessageBox::Ok);
    box.exec();
}

void QtDialogs::showWarning(const std::string& title, const std::string& message) {
    QMessageBox box(QMessageBox::Warning, qt(title), qt(message), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("warning"));
    // Sheet names and texts of the workbook are shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

std::optional<int> QtDialogs::askInteger(const std::string& title, const std::string& prompt, int min,
                                         int max) {
    BoundedIntegerDialog dialog(qt(title), qt(prompt), min, max);
    // Cancel and closing the window give nullopt. On accept, value() has already been checked to
    // lie within the bounds.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.value();
}

std::optional<MeasurementTexts> QtDialogs::confirmMeasurement(const MeasurementTexts& proposed) {
    return confirmMeasurementInWindow(nullptr, proposed);
}

EntryChoice QtDialogs::chooseEntry(const std::vector<std::string>& rows, const std::string& newEntry) {
    return SwitchDbEntryDialog::choose(rows, newEntry);
}

void QtDialogs::showProgress(const std::string& what, int done, int total) {
    showProgressWindow(what, done, total);
}

void QtDialogs::closeProgress() {
    closeProgressWindow();
}

} // namespace sonavel
