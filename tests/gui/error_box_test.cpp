// A stage that fails shows its error report in a message box as well as on the console, so an
// operator who started the program from a desktop icon learns of it; a scripted run does not.

#include "app/launcher.h"
#include "app/stage_dispatch.h"
#include "platform/dialogs.h"
#include "platform/log.h"
#include "support/temp_folder.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sonavel {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// Every message box shown while the stage runs: its title and text; each is closed with OK.
class ShownBoxes {
public:
    ShownBoxes() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            seen.push_back(box->windowTitle().toStdString() + " | " + box->text().toStdString());
            visible = visible && box->isVisible();
            box->button(QMessageBox::Ok)->click();
        });
        timer_.start();
    }

    std::vector<std::string> seen;
    bool visible = true;

private:
    QTimer timer_;
};

class StageErrorBox : public testing::Test {
protected:
    // A laboratory profile that reads well, so that the stage gets as far as its resource folder.
    void SetUp() override {
        ::setenv("LAB_PROFILE", (fs::path(SONAVEL_FIXTURES_DIR) / "lab-profile").c_str(), 1);
    }
    void TearDown() override {
        setErrorReportViewer({});
        installDialogs(nullptr);
        ::unsetenv("SONAVEL_ANSWERS");
        ::unsetenv("LAB_PROFILE");
    }

    const test::TempFolder folder_;
    // A stage 2 that fails at its first step: its resource folder is gone.
    const StageRequest failing_{Kind::ImpedanceTube, 2,
                                (folder_.path() / "brak" / "impedanceTubeAbs").string()};
};

TEST_F(StageErrorBox, AStageWithWindowsShowsItsErrorReportInAMessageBox) {
    ::unsetenv("SONAVEL_ANSWERS");
    installStageDialogs(failing_);
    ShownBoxes boxes;
    testing::internal::CaptureStderr();
    EXPECT_EQ(dispatchStage(failing_), 1);
    const std::string console = testing::internal::GetCapturedStderr();

    const std::string report = "nie można przejść do folderu " + failing_.resources;
    EXPECT_THAT(console, HasSubstr(": Błąd: " + report));
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_THAT(boxes.seen[0], testing::StartsWith("Błąd etapu | " + report));
    EXPECT_TRUE(boxes.visible);
}

TEST_F(StageErrorBox, AScriptedStageKeepsItsErrorReportOnTheConsole) {
    const fs::path answers = folder_.write("answers.json", "[]");
    ::setenv("SONAVEL_ANSWERS", answers.c_str(), 1);
    installStageDialogs(failing_);
    ShownBoxes boxes;
    testing::internal::CaptureStderr();
    EXPECT_EQ(dispatchStage(failing_), 1);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(": Błąd: nie można przejść do folderu"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.seen.empty());
}

} // namespace
} // namespace sonavel
