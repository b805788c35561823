/*
 * Shows a dialog where the operator edits a sample's Polish and English names and its total
 * thickness, checks the two summary lines built from them, and confirms. The window holds a
 * reference to a MeasurementTexts and writes the entries into it only on confirm.
 * confirmMeasurementInWindow hands it a copy, so a dialog closed without confirming leaves the
 * proposal untouched and returns nothing.
 */
#include "gui/MeasurementDataConfirmWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sonavel {
namespace {

QLineEdit* addEntryRow(QWidget* window, QVBoxLayout* layout, const QString& label, const std::string& text) {
    // The row layout becomes owned by the outer layout, and the label and entry by the window.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 10, 10, 10);
    row->addWidget(new QLabel(label, window));
    auto* entry = new QLineEdit(QString::fromStdString(text), window);
    row->addWidget(entry);
    layout->addLayout(row);
    return entry;
}

QLabel* addSummary(QWidget* window, QVBoxLayout* layout) {
    auto* label = new QLabel(window);
    label->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(label);
    return label;
}

} // namespace

MeasurementDataConfirmWindow::MeasurementDataConfirmWindow(QWidget* parent, MeasurementTexts& record)
    : QDialog(parent), record_(record) {
    setWindowTitle(QStringLiteral("Potwierdz dane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    name_ = addEntryRow(this, layout, QStringLiteral("Nazwa próbki pl: "), record.name);
    nameEn_ = addEntryRow(this, layout, QStringLiteral("Nazwa próbki en: "), record.nameEn);
    thickness_ = addEntryRow(this, layout, QStringLiteral("Całkowita grubość [mm]: "), record.thickness);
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

    connect(check, &QPushButton::clicked, this, [this] { update_text(); });
    connect(confirm, &QPushButton::clicked, this, [this] { update_measurement(); });
    // Fills the summaries at once, so they show the proposed values before any click.
    update_text();
}

void MeasurementDataConfirmWindow::update_text() {
    summaryPl_->setText(name_->text() + QStringLiteral(", grubość całkowita próbki ") + thickness_->text() +
                        QStringLiteral(" mm"));
    summaryEn_->setText(nameEn_->text() + QStringLiteral(", total sample thickness ") + thickness_->text() +
                        QStringLiteral(" mm"));
    // Repaints at once rather than waiting for a scheduled update.
    repaint();
}

void MeasurementDataConfirmWindow::update_measurement() {
    record_.name = name_->text().toStdString();
    record_.nameEn = nameEn_->text().toStdString();
    record_.thickness = thickness_->text().toStdString();
    // The flag is set before accept() so it is already true when exec() returns to the caller.
    confirmed_ = true;
    accept();
}

std::optional<MeasurementTexts> confirmMeasurementInWindow(QWidget* parent,
                                                           const MeasurementTexts& proposed) {
    MeasurementTexts record = proposed;
    MeasurementDataConfirmWindow window(parent, record);
    // exec() blocks until the dialog closes. Escape or the close button leave confirmed() false,
    // so the copy is dropped.
    window.exec();
    if (!window.confirmed())
        return std::nullopt;
    return record;
}

} // namespace sonavel
