#pragma once

// What the update and packaging tests run the built programs (sonavel, sonavel-release, the update
// probes) and the system tools with: an environment apart from the machine's own, and the shared runner.

#include "support/child_process.h"
#include "support/update_support.h"

#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <string>

namespace sonavel::e2e_update {

namespace fs = std::filesystem;

inline const fs::path binFolder = SONAVEL_BIN_DIR;
inline const fs::path testsFolder = SONAVEL_TESTS_BIN_DIR;

using test::ChildProcess;
using test::Finished;
using test::runProgram;

// An environment that knows nothing of the machine's own update settings or state.
inline QProcessEnvironment isolatedEnvironment(const fs::path& scratch) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"UPDATE_URLS", "PUBLIC_KEY", "COMPANY_NAME", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(name);
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((scratch / "config").string()));
    environment.insert("XDG_STATE_HOME", QString::fromStdString((scratch / "state").string()));
    return environment;
}

// The first `count` lines of a launcher started on the offscreen platform. A launcher runs its
// event loop until its window is closed; nothing here closes it, so it is still running, then killed.
inline std::string launcherFirstLines(const fs::path& program, QProcessEnvironment environment, int count) {
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    ChildProcess launcher({}, environment, {.program = program});
    std::string lines = launcher.firstLines(count);
    EXPECT_FALSE(launcher.ended()) << program;
    launcher.stop();
    return lines;
}

} // namespace sonavel::e2e_update
