#include "app/find_command.h"
#include "app/launcher.h"
#include "app/preview_process.h"
#include "core/lab_profile_command.h"
#include "platform/log.h"
#include "platform/stage_end.h"

#include <iostream>
#include <string>
#include <vector>

#ifdef SONAVEL_DEBUG
constexpr bool DEBUG = true;
#else
constexpr bool DEBUG = false;
#endif

// One executable for the launcher, every stage process it starts and the chamber's previews.
int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // sonavel-release asks the program it packs, so that a release never carries another version.
    if (arguments == std::vector<std::string>{"--version"}) {
        std::cout << sonavel::APP_VERSION << std::endl;
        return 0;
    }
    if (const auto status = sonavel::runLabProfileCommand(arguments))
        return *status;
    // The command-line search of the results database, for scripts: no windows.
    if (!arguments.empty() && arguments[0] == "--find")
        return sonavel::runFindCommand({arguments.begin() + 1, arguments.end()});
    // The chamber's absorption-area preview, started by its stage 1 with the data file.
    if (arguments.size() == 2 && arguments[0] == "--preview")
        return sonavel::runPreviewProcess(argc, argv, arguments[1]);
    std::optional<sonavel::StageRequest> stage;
    try {
        stage = sonavel::parseStageArguments(arguments);
    } catch (const sonavel::StageError& error) {
        sonavel::errorReport(error.what());
        return 1;
    }
    if (stage)
        return sonavel::runStageProcess(argc, argv, *stage);
    return sonavel::runLauncher(argc, argv, DEBUG);
}
