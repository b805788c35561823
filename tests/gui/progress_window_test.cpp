// The typesetting progress window, reached as the stages reach it: through the Qt dialogs.

#include "gui/progress_window.h"
#include "gui/qt_dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <gtest/gtest.h>

namespace sonavel {
namespace {

std::vector<ProgressWindow*> progressWindows() {
    std::vector<ProgressWindow*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<ProgressWindow*>(widget))
            found.push_back(window);
    return found;
}

TEST(ProgressWindow, ShowsTheDocumentAndTheCountAndGoesAtTheEnd) {
    QtDialogs dialogs;
    dialogs.showProgress("karta reportCardPianka (#1) PL", 0, 5);
    dialogs.showProgress("raport Job 12 & co (przebieg 1 z 2)", 1, 5);

    const std::vector<ProgressWindow*> windows = progressWindows();
    ASSERT_EQ(windows.size(), 1u);
    ProgressWindow* window = windows.front();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Generowanie raportu");
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(window->findChild<QLabel*>("document")->text(),
              "Składanie: raport Job 12 & co (przebieg 1 z 2)");
    EXPECT_EQ(window->findChild<QLabel*>("count")->text(), "Gotowe: 1 z 5");
    const auto* bar = window->findChild<QProgressBar*>();
    EXPECT_EQ(bar->maximum(), 5);
    EXPECT_EQ(bar->value(), 1);

    dialogs.closeProgress();
    EXPECT_TRUE(progressWindows().empty());
    dialogs.closeProgress();

    dialogs.showProgress("karta X", 0, 1);
    EXPECT_EQ(progressWindows().size(), 1u);
    dialogs.closeProgress();
}

} // namespace
} // namespace sonavel
