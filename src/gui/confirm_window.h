#pragma once

#include "platform/dialogs.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace sonavel {

// Lets the operator check and correct one sample's Polish name, English name and thickness before
// they go onto the report cards. The summary lines show the texts as they will read in the report;
// they follow the entries only when "Sprawdz" is pressed, so the operator compares on purpose.
class MeasurementDataConfirmWindow : public QDialog {
    Q_OBJECT
public:
    // `record` is changed only by "Potwierdz"; it must outlive the window.
    MeasurementDataConfirmWindow(QWidget* parent, MeasurementTexts& record);

    // Sets both summary lines from the entries and redraws at once.
    void update_text();
    // Stores the entries into the record as typed and closes the window.
    void update_measurement();

    bool confirmed() const { return confirmed_; }

private:
    MeasurementTexts& record_;
    QLineEdit* name_;
    QLineEdit* nameEn_;
    QLineEdit* thickness_;
    QLabel* summaryPl_;
    QLabel* summaryEn_;
    bool confirmed_ = false;
};

// Shows the window for the proposed texts and waits until it is closed: the texts as confirmed, or
// nothing when it was closed without "Potwierdz".
std::optional<MeasurementTexts> confirmMeasurementInWindow(QWidget* parent, const MeasurementTexts& proposed);

} // namespace sonavel
