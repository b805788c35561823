#pragma once

#include "app/stage_request.h"
#include "app/stage_window.h"

#include <optional>
#include <string_view>

namespace sonavel {

// The project version of CMakeLists.txt, its one definition.
inline constexpr std::string_view APP_VERSION = SONAVEL_VERSION;

// The update check runs above Windows 5 and on systems that report no Windows version.
bool updateCheckWanted(std::optional<int> windowsMajor);

// The launcher: banner, update check, main window; after the main window closes it returns once
// the last stage process has ended. `debug` runs the stages inside this process instead.
int runLauncher(int& argc, char** argv, bool debug);

// A stage process: a hidden Qt application owning the stage's dialogs, then the one stage.
int runStageProcess(int& argc, char** argv, const StageRequest& request);

// The dialogs of a stage process: scripted with an answer file, else real windows, and then the
// stage's error report is shown in a message box as well as on the console. Stage 3 locks its job
// when the results workbook is chosen (JobLockingDialogs).
void installStageDialogs(const StageRequest& request);

// The debug build's way of starting a stage: the window's own operations, in this process.
void runStageInLauncher(const StageRequest& request, Generators& generators);

} // namespace sonavel
