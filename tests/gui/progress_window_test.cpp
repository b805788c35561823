// The typesetting progress window, reached as the stages reach it: through the Qt dialogs.

#include "gui/progress_window.h"
#include "gui/qt_dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <gtest/gtest.h>

namespace sonavel {
namespace {

// Only top-level widgets are searched, since the progress window has no parent.
std::vector<ProgressWindow*> progressWindows() {
    std::vector<ProgressWindow*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<ProgressWindow*>(widget))
            found.push_back(window);
    return found;
}

TEST(ProgressWindow, ShowsTheDocumentAndTheCountAndGoesAtTheEnd) {
    QtDialogs dialogs;
    dialogs.showProgress("Karta: Pianka (#1) (PL)", 0, 5);
    // A second call updates the open window instead of opening another, as the count of one window
    // below shows.
    dialogs.showProgress("Raport główny (PL) & co", 1, 5);

    const std::vector<ProgressWindow*> windows = progressWindows();
    ASSERT_EQ(windows.size(), 1u);
    ProgressWindow* window = windows.front();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Generowanie raportu");
    // The window offers no close button, so only closeProgress ends it.
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(window->findChild<QLabel*>("document")->text(), "Składanie: Raport główny (PL) & co");
    EXPECT_EQ(window->findChild<QLabel*>("count")->text(), "Gotowe: 1 z 5");
    const auto* bar = window->findChild<QProgressBar*>();
    EXPECT_EQ(bar->maximum(), 5);
    EXPECT_EQ(bar->value(), 1);

    dialogs.closeProgress();
    EXPECT_TRUE(progressWindows().empty());
    // Closing again with no window open must not fail.
    dialogs.closeProgress();

    // A card of a sample with a name of hundreds of characters keeps the window's size.
    const std::string longName = "Karta: " + std::string(500, 'W') + " (PL)";
    dialogs.showProgress(longName, 0, 1);
    ASSERT_EQ(progressWindows().size(), 1u);
    const auto* document = progressWindows().front()->findChild<QLabel*>("document");
    // The long name is shortened to under 200 characters while keeping its " (PL)" ending, and the
    // full text moves to the tooltip, so the window stays under 800 pixels wide.
    EXPECT_LT(document->text().size(), 200);
    EXPECT_TRUE(document->text().endsWith(" (PL)"));
    EXPECT_EQ(document->toolTip().toStdString(), "Składanie: " + longName);
    EXPECT_LT(progressWindows().front()->sizeHint().width(), 800);
    dialogs.closeProgress();
}

} // namespace
} // namespace sonavel
