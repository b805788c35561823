#pragma once

// Real stage and launcher processes of the built executable: their arguments, environments, resource
// folders and answers.

#include "support/child_process.h"
#include "support/temp_folder.h"

#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavel::e2e {

inline const std::filesystem::path tubeResources =
    std::filesystem::path(SONAVEL_BIN_DIR) / "reports/impedanceTubeAbs";
// The laboratory profile the report tests expect unless they name another.
inline const std::filesystem::path fixtureLabProfile =
    std::filesystem::path(SONAVEL_FIXTURES_DIR) / "lab-profile";

using test::ChildProcess;
using test::Finished;
using test::ProcessStart;
using test::TempFolder;

// The environment of a machine without a display: a stage with an answer file must still run.
inline QProcessEnvironment headlessEnvironment(const std::map<QString, QString>& extra = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SONAVEL_ANSWERS", "SONAVEL_TRACE"})
        environment.remove(name);
    for (const auto& [name, value] : extra)
        environment.insert(name, value);
    return environment;
}

// An environment whose lualatex, found first on PATH in `folder`, is a script that runs `before`
// (with the engine's arguments in "$@"), then the real engine.
inline std::map<QString, QString> engineWrapper(const std::filesystem::path& folder,
                                                const std::string& before) {
    const QString real = QStandardPaths::findExecutable("lualatex");
    EXPECT_FALSE(real.isEmpty()) << "lualatex is not on PATH";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "lualatex") << "#!/bin/sh\n"
                                       << before << "\nexec '" << real.toStdString() << "' \"$@\"\n";
    std::filesystem::permissions(folder / "lualatex", std::filesystem::perms::owner_all);
    return {{QStringLiteral("PATH"),
             QString::fromStdString(folder.string()) + ":" + qEnvironmentVariable("PATH")}};
}

// An unattended stage's environment: no display, the answers from `answers`, the fixture laboratory
// profile unless `extra` names another, and whatever else `extra` sets.
inline QProcessEnvironment answeredEnvironment(const std::filesystem::path& answers,
                                               std::map<QString, QString> extra = {}) {
    extra[QStringLiteral("SONAVEL_ANSWERS")] = QString::fromStdString(answers.string());
    extra.try_emplace(QStringLiteral("LAB_PROFILE"), QString::fromStdString(fixtureLabProfile.string()));
    return headlessEnvironment(extra);
}

// The arguments of a stage of one kind ("tube", "chamber"); stage 3 has no resource folder.
inline QStringList stageArguments(const QString& kind, int stage, const std::filesystem::path& resources) {
    QStringList arguments{"--stage", QString::number(stage), "--kind", kind};
    if (stage != 3)
        arguments << "--resources" << QString::fromStdString(resources.string());
    return arguments;
}

inline QStringList tubeStage(int stage, const std::filesystem::path& resources) {
    return stageArguments(QStringLiteral("tube"), stage, resources);
}

inline QStringList chamberStage(int stage, const std::filesystem::path& resources) {
    return stageArguments(QStringLiteral("chamber"), stage, resources);
}

// A copy of the tube resource folder laid beside the executable, so that a test may change it.
inline std::filesystem::path copyTubeResources(const std::filesystem::path& into) {
    const auto folder = into / "impedanceTubeAbs";
    std::filesystem::create_directories(folder / "excel");
    std::filesystem::copy_file(tubeResources / "excel/resultsSheet.xlsm", folder / "excel/resultsSheet.xlsm");
    return folder;
}

// A private copy of the resource folders laid beside the executable (`into`/reports), so that a
// stage run leaves the build's lastPath.txt alone; returns the folder of `kind` ("reverbChamberAbs"),
// which starts without a lastPath.txt.
inline std::filesystem::path copyAllResources(const std::filesystem::path& into, const std::string& kind) {
    std::filesystem::create_directories(into);
    std::filesystem::copy(std::filesystem::path(SONAVEL_BIN_DIR) / "reports", into / "reports",
                          std::filesystem::copy_options::recursive);
    const auto folder = into / "reports" / kind;
    std::filesystem::remove(folder / "lastPath.txt");
    return folder;
}

// A JSON string literal of a path or text, for answer files written by hand.
inline std::string quoted(const std::string& text) {
    return nlohmann::json(text).dump();
}

// Answers through a named pipe: the stage waits for them, blocked in a real stage, until the test
// writes them. Stops waiting for a reader once `readerEnded` says the reader is gone without having
// opened the pipe.
inline void makeAnswerPipe(const std::filesystem::path& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
}

inline void feedAnswerPipe(const std::filesystem::path& path, const std::string& answers,
                           const std::function<bool()>& readerEnded) {
    const auto deadline = std::chrono::steady_clock::now() + test::processDeadline;
    int fd = -1;
    while ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
        ASSERT_EQ(errno, ENXIO);
        ASSERT_FALSE(readerEnded()) << "the stage ended without reading its answers";
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no stage opened " << path;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ASSERT_EQ(::write(fd, answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
    ::close(fd);
}

inline void feedAnswerPipe(const std::filesystem::path& path, const std::string& answers,
                           ChildProcess& reader) {
    feedAnswerPipe(path, answers, [&reader] { return reader.ended(); });
}

} // namespace sonavel::e2e
