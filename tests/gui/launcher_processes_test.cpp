/*
 * Runs the launcher against real stage processes of the built sonavel executable, each test in a
 * temporary application folder that holds a copy of the tube results template and an empty
 * "pomiar" folder. The MainWindow's start callback hands every stage request to StageProcesses and
 * then hooks each new QProcess, so exit codes collect in the order the processes finish. Tests
 * press stage buttons, answer stage dialogs through the file or pipe named by SONAVEL_ANSWERS,
 * wait for all processes and check the copied sheet, the remembered path and the exit codes. The
 * last test swaps the executable for a shell script that records its arguments and working folder.
 */
#include "app/main_window.h"
#include "app/stage_processes.h"
#include "platform/files.h"
#include "support/stage_process.h"
#include "support/temp_folder.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace sonavel {
namespace {
namespace fs = std::filesystem;

const QString sonavel = QStringLiteral(SONAVEL_BIN_DIR "/sonavel");

// A launcher over real stage processes, with an application folder of its own.
class LauncherProcessesTest : public testing::Test {
protected:
    void SetUp() override {
        // An ASSERT in SetUp stops the test here, so no test runs without the executable.
        ASSERT_TRUE(fs::exists(SONAVEL_BIN_DIR "/sonavel")) << "build the sonavel executable first";
        resources_ = app_ / "reports/impedanceTubeAbs";
        fs::create_directories(resources_ / "excel");
        fs::copy_file(SONAVEL_BIN_DIR "/reports/impedanceTubeAbs/excel/resultsSheet.xlsm",
                      resources_ / "excel/resultsSheet.xlsm");
        fs::create_directories(app_ / "pomiar");
        // Stage processes inherit this environment, so they start with no display or trace
        // settings; the test process's own QApplication has already chosen its platform, and
        // TearDown puts QT_QPA_PLATFORM=offscreen back for later tests.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SONAVEL_TRACE"})
            ::unsetenv(name);
    }
    void TearDown() override {
        ::unsetenv("SONAVEL_ANSWERS");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    void press(QWidget* window, const char* text) {
        for (auto* button : window->findChildren<QPushButton*>())
            if (button->text() == QString::fromUtf8(text))
                return button->click();
        ADD_FAILURE() << "no button " << text;
    }

    // Exit codes of the stage processes, in the order they end.
    void recordExitCodes() {
        // Each start adds a QProcess child to processes_, and findChildren also returns the
        // earlier ones; the watched_ set connects each process once, so no exit code is pushed
        // twice.
        for (QProcess* process : processes_.findChildren<QProcess*>())
            if (watched_.insert(process).second)
                QObject::connect(process, &QProcess::finished,
                                 [this](int code) { exitCodes_.push_back(code); });
    }

    // folder_ is declared before app_ because app_ is initialised from it.
    const test::TempFolder folder_;
    const fs::path app_ = folder_.path();
    fs::path resources_;
    StageProcesses processes_{sonavel};
    std::vector<int> exitCodes_;
    std::set<QProcess*> watched_;
    // window_ is declared last, so it is destroyed before processes_ and exitCodes_, which its
    // callback uses.
    MainWindow window_{app_.string(), [this](const StageRequest& request, Generators&) {
                           processes_.start(request);
                           recordExitCodes();
                       }};
};

TEST_F(LauncherProcessesTest, AfterTheMainWindowClosesTheLauncherWaitsForTheRunningStage) {
    // The stage reads its answers from a named pipe, so it runs, blocked, until the test writes them.
    const fs::path pipe = app_ / "answers.json";
    ASSERT_NO_FATAL_FAILURE(e2e::makeAnswerPipe(pipe));
    ::setenv("SONAVEL_ANSWERS", pipe.c_str(), 1);

    window_.show();
    StageWindow* stage = window_.itSelected();
    press(stage, "1.Przygotuj pliki");
    // Pressing stage 1 starts exactly one process through the callback.
    EXPECT_EQ(processes_.running(), 1);
    window_.close();
    EXPECT_EQ(processes_.running(), 1) << "closing the windows must not stop a stage";

    ASSERT_NO_FATAL_FAILURE(
        e2e::feedAnswerPipe(pipe, R"([{"dialog": "folder", "answer": "pomiar"}])", [this] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            return processes_.running() != 1;
        }));

    processes_.waitForAll();
    EXPECT_EQ(processes_.running(), 0);
    EXPECT_EQ(readFileBytes(app_ / "pomiar/resultsSheet.xlsm"),
              readFileBytes(resources_ / "excel/resultsSheet.xlsm"));
    // The stage records the chosen measurement folder in lastPath.txt inside its resources folder.
    EXPECT_EQ(readFileBytes(resources_ / "lastPath.txt"), (app_ / "pomiar").string());
}

TEST_F(LauncherProcessesTest, AFailedStageLeavesTheLauncherAndItsWindowUsable) {
    // A plain file instead of a pipe, so every run of the stage can read the same answer.
    writeFileAtomic(app_ / "answers.json", R"([{"dialog": "folder", "answer": "pomiar"}])");
    ::setenv("SONAVEL_ANSWERS", (app_ / "answers.json").c_str(), 1);
    const fs::path templateFile = resources_ / "excel/resultsSheet.xlsm";
    // Moving the template aside makes the tube stage fail; no chamber resources folder is created
    // in the application folder either, so both presses below end with code 1.
    fs::rename(templateFile, app_ / "template.xlsm");
    window_.show();
    StageWindow* stage = window_.itSelected();
    press(stage, "1.Przygotuj pliki");
    press(window_.revSelected(), "1.Przygotuj pliki");
    processes_.waitForAll();
    EXPECT_EQ(exitCodes_, (std::vector<int>{1, 1}));
    EXPECT_FALSE(fs::exists(app_ / "pomiar/resultsSheet.xlsm"));

    EXPECT_TRUE(window_.isVisible());
    EXPECT_TRUE(stage->isVisible());
    fs::rename(app_ / "template.xlsm", templateFile);
    // The same stage window, still open after its failure, starts a new stage that now finds the
    // template.
    press(stage, "1.Przygotuj pliki");
    processes_.waitForAll();
    EXPECT_EQ(exitCodes_, (std::vector<int>{1, 1, 0}));
    EXPECT_TRUE(fs::exists(app_ / "pomiar/resultsSheet.xlsm"));
}

TEST(StageProcesses, StartsTheProgramWithTheKindTheStageAndTheFolder) {
    const test::TempFolder folder;
    const fs::path recorder = folder.write(
        "record-arguments", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.out\"\necho \"$PWD\" >> \"$0.out\"\n");
    fs::permissions(recorder, fs::perms::owner_all);

    StageProcesses processes(QString::fromStdString(recorder.string()));
    // Stage requests are {kind, stage, resources folder}.
    processes.start({Kind::ImpedanceTube, 1, "/opt/sonavel/reports/impedanceTubeAbs"});
    processes.waitForAll();
    processes.start({Kind::ReverbChamber, 2, "/opt/sonavel/reports/reverbChamberAbs"});
    processes.waitForAll();
    processes.start({Kind::ImpedanceTube, 3, ""});
    processes.waitForAll();

    const std::string cwd = fs::current_path().string();
    // The script prints each argument on its own line and then its working folder, which matches
    // the test's current folder; the third request, with an empty folder, passes no --resources
    // option.
    EXPECT_EQ(readText(folder.path() / "record-arguments.out"),
              "--stage\n1\n--kind\ntube\n--resources\n/opt/sonavel/reports/impedanceTubeAbs\n" + cwd +
                  "\n"
                  "--stage\n2\n--kind\nchamber\n--resources\n/opt/sonavel/reports/reverbChamberAbs\n" +
                  cwd +
                  "\n"
                  "--stage\n3\n--kind\ntube\n" +
                  cwd + "\n");
}

} // namespace
} // namespace sonavel
