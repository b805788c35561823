/*
 * Builds the modal dialog in which the operator checks a sample's Polish name, English name and
 * thickness. It holds three labelled entries in a grid, two summary labels and the "Sprawdz" and
 * "Potwierdz" buttons. The entries start from the record's texts. "Sprawdz" rebuilds the summaries
 * from the entries, and "Potwierdz" writes the entries into the record the dialog holds by
 * reference, marks the dialog confirmed and accepts it. confirmMeasurementInWindow lets the dialog
 * edit a copy of the proposed texts, so the caller's texts stay untouched unless the operator
 * confirms.
 */
#include "gui/confirm_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sonavel {
namespace {

// Label and entry side by side, rows aligned like a grid, 10 pixels around every row.
QLineEdit* addEntryRow(QWidget* window, QGridLayout* grid, const QString& label, const std::string& text) {
    // Each call appends below the rows already placed, so the entries appear in the order of the
    // calls.
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(label, window), row, 0);
    auto* entry = new QLineEdit(QString::fromStdString(text), window);
    entry->setMinimumWidth(260);
    grid->addWidget(entry, row, 1);
    return entry;
}

// Each summary label sits alone in its own row with 20-pixel margins; it starts empty and gets its
// text only from update_text.
QLabel* addSummary(QWidget* window, QVBoxLayout* layout) {
    auto* label = new QLabel(window);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 20, 20, 20);
    row->addWidget(label);
    layout->addLayout(row);
    return label;
}

} // namespace

MeasurementDataConfirmWindow::MeasurementDataConfirmWindow(QWidget* parent, MeasurementTexts& record)
    : QDialog(parent), record_(record) {
    setWindowTitle(QStringLiteral("Potwierdz dane"));
    auto* layout = new QVBoxLayout(this);
    // The outer layout has no margins or spacing because the grid and every row bring their own,
    // so gaps are not counted twice.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(20);
    name_ = addEntryRow(this, grid, QStringLiteral("Nazwa próbki pl: "), record.name);
    nameEn_ = addEntryRow(this, grid, QStringLiteral("Nazwa próbki en: "), record.nameEn);
    thickness_ = addEntryRow(this, grid, QStringLiteral("Całkowita grubość [mm]: "), record.thickness);
    layout->addLayout(grid);
    summaryPl_ = addSummary(this, layout);
    summaryEn_ = addSummary(this, layout);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 20, 20, 20);
    buttons->setSpacing(40); // 20 pixels around each of the two buttons
    auto* check = new QPushButton(QStringLiteral("Sprawdz"), this);
    auto* confirm = new QPushButton(QStringLiteral("Potwierdz"), this);
    // Enter in an entry must not confirm behind the operator's back.
    check->setAutoDefault(false);
    confirm->setAutoDefault(false);
    buttons->addWidget(check);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);

    // Only these two buttons change anything: typing in an entry touches neither the summaries nor
    // the record.
    connect(check, &QPushButton::clicked, this, [this] { update_text(); });
    connect(confirm, &QPushButton::clicked, this, [this] { update_measurement(); });
    // Fills the summaries once, so they show the proposed texts before any button is pressed.
    update_text();
}

void MeasurementDataConfirmWindow::update_text() {
    summaryPl_->setText(name_->text() + QStringLiteral(", grubość całkowita próbki ") + thickness_->text() +
                        QStringLiteral(" mm"));
    summaryEn_->setText(nameEn_->text() + QStringLiteral(", total sample thickness ") + thickness_->text() +
                        QStringLiteral(" mm"));
    repaint();
}

void MeasurementDataConfirmWindow::update_measurement() {
    // The texts are stored exactly as typed, with no trimming and no check that the thickness is a
    // number.
    record_.name = name_->text().toStdString();
    record_.nameEn = nameEn_->text().toStdString();
    record_.thickness = thickness_->text().toStdString();
    // confirmMeasurementInWindow reads this flag, not the dialog's result code.
    confirmed_ = true;
    accept();
}

std::optional<MeasurementTexts> confirmMeasurementInWindow(QWidget* parent,
                                                           const MeasurementTexts& proposed) {
    // The window edits this local copy through its reference; exec blocks in a nested event loop
    // until the window closes.
    MeasurementTexts record = proposed;
    MeasurementDataConfirmWindow window(parent, record);
    window.exec();
    // Closing by the title bar or Escape leaves confirmed_ false, and the edited copy is then
    // dropped.
    if (!window.confirmed())
        return std::nullopt;
    return record;
}

} // namespace sonavel
