/*
 * Starts the application in one of two roles. The launcher shows the main window and hands stage
 * requests to separate processes. A stage process installs its dialogs and dispatches a single
 * stage. Both roles prepare the display and install Polish Qt translations first. In debug mode
 * the launcher runs stages inside its own process instead.
 */
#include "app/launcher.h"

#include "app/main_window.h"
#include "app/stage_job_lock.h"
#include "app/stage_processes.h"
#include "gui/display.h"
#include "gui/error_box.h"
#include "gui/qt_dialogs.h"
#include "gui/qt_translations.h"
#include "platform/application_folder.h"
#include "platform/log.h"
#include "platform/os_version.h"
#include "platform/scripted_dialogs.h"
#include "platform/stage_end.h"
#include "update/update_client.h"

#include <QApplication>

namespace sonavel {
namespace {

std::unique_ptr<Dialogs> stageDialogs() {
    // Dialogs scripted through the environment take precedence over Qt dialogs.
    if (auto scripted = scriptedDialogsFromEnvironment())
        return scripted;
    return std::make_unique<QtDialogs>();
}

} // namespace

void installStageDialogs(const StageRequest& request) {
    std::unique_ptr<Dialogs> stage = scriptedDialogsFromEnvironment();
    if (!stage) {
        stage = std::make_unique<QtDialogs>();
        // The error box viewer is set only when real Qt dialogs are used.
        setErrorReportViewer(showErrorBox);
    }
    // Only stage 3 gets its dialogs wrapped in JobLockingDialogs.
    if (request.stage == 3)
        stage = std::make_unique<JobLockingDialogs>(std::move(stage));
    installDialogs(std::move(stage));
}

bool updateCheckWanted(std::optional<int> windowsMajor) {
    // Skips the update check only for a known Windows major version of 5 or below; an unknown
    // version still checks.
    return !windowsMajor || *windowsMajor > 5;
}

void runStageInLauncher(const StageRequest& request, Generators& generators) {
    runStage([&] {
        switch (request.stage) {
        case 1:
            generators.first(request.resources);
            break;
        case 2:
            generators.second->main(request.resources);
            break;
        // Any stage other than 1 and 2 stores results in the database.
        default:
            generators.second->add_results_do_db();
            break;
        }
    });
}

int runLauncher(int& argc, char** argv, bool debug) {
    if (!prepareDisplay(false, "okien nie można pokazać"))
        return 1;
    QApplication app(argc, argv);
    installPolishQtTranslations(app);
    const std::string mainAppPath = applicationFolder().string();
    plainLine("SONAVEL " + std::string(APP_VERSION));
    if (updateCheckWanted(windowsMajorVersion()))
        CheckForUpdates(std::string(APP_VERSION), debug);

    StageProcesses processes(QCoreApplication::applicationFilePath());
    StageStart start = [&processes](const StageRequest& request, Generators&) { processes.start(request); };
    // The client window's duplicate question is asked in the launcher itself.
    installDialogs(stageDialogs());
    if (debug)
        start = runStageInLauncher;

    MainWindow window(mainAppPath, start);
    // The event loop ends on the main window's closed signal, not when the last window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&window, &MainWindow::closed, &app, &QApplication::quit);
    window.show();
    const int status = QApplication::exec();
    // Waits for the started stage processes before returning the exit status.
    processes.waitForAll();
    return status;
}

int runStageProcess(int& argc, char** argv, const StageRequest& request) {
    if (!prepareDisplay(environmentSet("SONAVEL_ANSWERS"), "okien nie można pokazać"))
        return 1;
    QApplication app(argc, argv);
    installPolishQtTranslations(app);
    // Dialogs are installed through runStage, and a nonzero status ends the process before the
    // stage is dispatched.
    if (const int status = runStage([&] { installStageDialogs(request); }); status != 0)
        return status;
    return dispatchStage(request);
}

} // namespace sonavel
