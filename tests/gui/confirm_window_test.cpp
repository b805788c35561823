/*
 * Tests the measurement-data confirmation window. The window shows a proposed record in three
 * entries and in Polish and English summary labels. The summaries refresh only when "Sprawdz" is
 * pressed. "Potwierdz" returns the entry texts as typed through QtDialogs::confirmMeasurement, and
 * closing the window returns nothing. partsOf finds widgets the way an operator would, by position
 * and by visible text. whenShown must be queued before the blocking call, so that its lambda runs
 * inside that call's modal loop.
 */
#include "gui/confirm_window.h"
#include "gui/qt_dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace sonavel {
namespace {

// The window's parts found the way an operator sees them: entries top to bottom, labels by text.
struct WindowParts {
    QList<QLineEdit*> entries;
    QLabel* summaryPl = nullptr;
    QLabel* summaryEn = nullptr;
    QPushButton* check = nullptr;
    QPushButton* confirm = nullptr;
};

// findChildren returns widgets in object-tree order, not screen order. The sort puts the entries
// in on-screen order, so index 0 is the Polish name, 1 the English name and 2 the thickness.
WindowParts partsOf(QWidget* window) {
    WindowParts parts;
    parts.entries = window->findChildren<QLineEdit*>();
    std::sort(parts.entries.begin(), parts.entries.end(), [](QWidget* a, QWidget* b) {
        // Maps each widget's top-left corner into its top-level window's coordinates, so entries
        // in different nested layouts still compare by their vertical position.
        return a->mapTo(a->window(), QPoint()).y() < b->mapTo(b->window(), QPoint()).y();
    });
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // A substring match is used because the summary begins with the sample name, e.g. "Wełna,
        // grubość całkowita próbki 50 mm". The field labels such as "Nazwa próbki pl: " never
        // match, and a field left unmatched stays nullptr.
        if (label->text().contains(", grubość całkowita próbki "))
            parts.summaryPl = label;
        if (label->text().contains(", total sample thickness "))
            parts.summaryEn = label;
    }
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->text() == "Sprawdz")
            parts.check = button;
        if (button->text() == "Potwierdz")
            parts.confirm = button;
    }
    return parts;
}

// Runs `drive` on the confirmation window that the next call opens, from inside its event loop.
void whenShown(std::function<void(MeasurementDataConfirmWindow*)> drive) {
    // A zero-delay single shot runs only when an event loop processes events, which here is the
    // modal loop that the following confirmMeasurement call starts.
    QTimer::singleShot(0, [drive] {
        auto* window = qobject_cast<MeasurementDataConfirmWindow*>(QApplication::activeModalWidget());
        if (window == nullptr) {
            ADD_FAILURE() << "the confirmation window is not shown";
            // Closing whatever modal widget is open ends its loop, so a wrong window makes the
            // test fail instead of hanging.
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        drive(window);
    });
}

const MeasurementTexts proposed{"Wełna", "Wełna", "50"};

TEST(MeasurementDataConfirmWindow, ShowsTheProposalWithLabelsAndSummaries) {
    MeasurementTexts record = proposed;
    MeasurementDataConfirmWindow window(nullptr, record);
    const WindowParts parts = partsOf(&window);
    EXPECT_EQ(window.windowTitle(), "Potwierdz dane");
    ASSERT_EQ(parts.entries.size(), 3);
    EXPECT_EQ(parts.entries[0]->text(), "Wełna");
    EXPECT_EQ(parts.entries[1]->text(), "Wełna");
    EXPECT_EQ(parts.entries[2]->text(), "50");
    QStringList labels;
    for (QLabel* label : window.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains("Nazwa próbki pl: "));
    EXPECT_TRUE(labels.contains("Nazwa próbki en: "));
    EXPECT_TRUE(labels.contains("Całkowita grubość [mm]: "));
    ASSERT_NE(parts.summaryPl, nullptr);
    ASSERT_NE(parts.summaryEn, nullptr);
    EXPECT_EQ(parts.summaryPl->text(), "Wełna, grubość całkowita próbki 50 mm");
    EXPECT_EQ(parts.summaryEn->text(), "Wełna, total sample thickness 50 mm");
    EXPECT_NE(parts.check, nullptr);
    EXPECT_NE(parts.confirm, nullptr);
}

TEST(MeasurementDataConfirmWindow, SummariesFollowTheEntriesOnlyOnSprawdz) {
    MeasurementTexts record = proposed;
    MeasurementDataConfirmWindow window(nullptr, record);
    const WindowParts parts = partsOf(&window);
    ASSERT_EQ(parts.entries.size(), 3);
    parts.entries[0]->setText("Wełna szklana");
    parts.entries[1]->setText("Glass wool");
    parts.entries[2]->setText("48");
    // Editing the entries alone leaves the summary at the proposed "Wełna ... 50 mm".
    EXPECT_EQ(parts.summaryPl->text(), "Wełna, grubość całkowita próbki 50 mm");
    parts.check->click();
    EXPECT_EQ(parts.summaryPl->text(), "Wełna szklana, grubość całkowita próbki 48 mm");
    EXPECT_EQ(parts.summaryEn->text(), "Glass wool, total sample thickness 48 mm");
    // Pressing Sprawdz refreshes the labels only; the record the window was built from keeps its
    // proposed values.
    EXPECT_EQ(record, proposed);
}

TEST(MeasurementDataConfirmWindow, PotwierdzReturnsTheTextsUntrimmed) {
    whenShown([](MeasurementDataConfirmWindow* window) {
        const WindowParts parts = partsOf(window);
        ASSERT_EQ(parts.entries.size(), 3);
        // Leading and trailing spaces, a doubled inner space, a tab and an empty thickness all
        // come back unchanged: confirming neither trims nor validates.
        parts.entries[0]->setText(" Wełna  mineralna ");
        parts.entries[1]->setText("Mineral wool\t");
        parts.entries[2]->setText("");
        parts.confirm->click();
    });
    QtDialogs dialogs;
    const auto confirmed = dialogs.confirmMeasurement(proposed);
    ASSERT_TRUE(confirmed.has_value());
    EXPECT_EQ(*confirmed, (MeasurementTexts{" Wełna  mineralna ", "Mineral wool\t", ""}));
}

TEST(MeasurementDataConfirmWindow, ClosingWithoutPotwierdzKeepsTheProposal) {
    whenShown([](MeasurementDataConfirmWindow* window) {
        const WindowParts parts = partsOf(window);
        ASSERT_EQ(parts.entries.size(), 3);
        parts.entries[0]->setText("Inna nazwa");
        // Checking is not confirming, so closing after Sprawdz still yields std::nullopt.
        parts.check->click();
        window->close();
    });
    QtDialogs dialogs;
    EXPECT_EQ(dialogs.confirmMeasurement(proposed), std::nullopt);
}

} // namespace
} // namespace sonavel
