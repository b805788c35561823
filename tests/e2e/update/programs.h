#pragma once

// Runs the built programs (sonavel, sonavel-release, the update probes, system tools) to their end
// for the update and packaging tests.

#include "support/update_support.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace sonavel::e2e_update {

namespace fs = std::filesystem;

inline const fs::path binFolder = SONAVEL_BIN_DIR;
inline const fs::path testsFolder = SONAVEL_TESTS_BIN_DIR;

struct Finished {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program to its end with `input` on its console.
inline Finished runProgram(const fs::path& program, const QStringList& arguments,
                           const QProcessEnvironment& environment, const std::string& input = "") {
    QProcess process;
    process.setProgram(QString::fromStdString(program.string()));
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.start();
    process.write(input.data(), static_cast<qint64>(input.size()));
    process.closeWriteChannel();
    process.waitForFinished(-1);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << program;
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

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
    QProcess launcher;
    launcher.setProgram(QString::fromStdString(program.string()));
    launcher.setProcessEnvironment(environment);
    launcher.start();
    launcher.closeWriteChannel();
    std::string lines;
    while (std::count(lines.begin(), lines.end(), '\n') < count && launcher.waitForReadyRead(-1))
        lines += launcher.readAllStandardOutput().toStdString();
    EXPECT_FALSE(launcher.waitForFinished(0)) << program;
    launcher.kill();
    launcher.waitForFinished(-1);
    return lines;
}

} // namespace sonavel::e2e_update
