/*
 * Builds the command lines, environments, resource folders and answer pipes that end-to-end tests
 * use to start real stage processes. headlessEnvironment is the base, and answeredEnvironment adds
 * the answer file and the fixture laboratory profile to it. engineWrapper and stubEngine give a
 * PATH whose first lualatex is a generated script. The resource copies keep a test's changes out
 * of the build's folders. Answers can also go through a FIFO: makeAnswerPipe creates it, then
 * feedAnswerPipe waits for the stage to open it and writes the whole answer text.
 */
#include "support/stage_process.h"

#include <QStandardPaths>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavel::e2e {

QProcessEnvironment headlessEnvironment(const std::map<QString, QString>& extra) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without the display variables the child sees no display. SONAVEL_ANSWERS and SONAVEL_TRACE
    // are dropped so the caller's own settings cannot leak in. `extra` is applied afterwards and
    // may set any of them again.
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SONAVEL_ANSWERS", "SONAVEL_TRACE"})
        environment.remove(name);
    for (const auto& [name, value] : extra)
        environment.insert(name, value);
    return environment;
}

namespace {

std::map<QString, QString> engineScript(const std::filesystem::path& folder, const std::string& before,
                                        const std::string& engine) {
    std::filesystem::create_directories(folder);
    // The script runs `before`, then execs the engine with the same arguments, so the engine's
    // exit code reaches the caller.
    std::ofstream(folder / "lualatex") << "#!/bin/sh\n" << before << "\nexec " << engine << " \"$@\"\n";
    // The permissions are replaced by owner_all (rwx------), which makes the script runnable.
    std::filesystem::permissions(folder / "lualatex", std::filesystem::perms::owner_all);
    // The folder comes before the inherited PATH, so this lualatex is found first.
    return {{QStringLiteral("PATH"),
             QString::fromStdString(folder.string()) + ":" + qEnvironmentVariable("PATH")}};
}

} // namespace

std::map<QString, QString> engineWrapper(const std::filesystem::path& folder, const std::string& before) {
    const QString real = QStandardPaths::findExecutable("lualatex");
    // EXPECT marks the test failed but lets it go on, since ASSERT cannot return from a function
    // that returns a value.
    EXPECT_FALSE(real.isEmpty()) << "lualatex is not on PATH";
    // The path sits in single quotes so that spaces in it survive the shell.
    return engineScript(folder, before, "'" + real.toStdString() + "'");
}

std::map<QString, QString> stubEngine(const std::filesystem::path& folder, const std::string& before) {
    const std::filesystem::path stub =
        std::filesystem::path(SONAVEL_SOURCE_DIR) / "tests/support/stub_lualatex.py";
    return engineScript(folder, before, "python3 '" + stub.string() + "'");
}

QProcessEnvironment answeredEnvironment(const std::filesystem::path& answers,
                                        std::map<QString, QString> extra) {
    // The answer file always wins over `extra`, while try_emplace below keeps a LAB_PROFILE that
    // `extra` already names.
    extra[QStringLiteral("SONAVEL_ANSWERS")] = QString::fromStdString(answers.string());
    extra.try_emplace(QStringLiteral("LAB_PROFILE"), QString::fromStdString(fixtureLabProfile.string()));
    return headlessEnvironment(extra);
}

QStringList stageArguments(const QString& kind, int stage, const std::filesystem::path& resources) {
    QStringList arguments{"--stage", QString::number(stage), "--kind", kind};
    // Only stage 3 goes without --resources. For example, tubeStage(1, r) gives --stage 1 --kind
    // tube --resources r.
    if (stage != 3)
        arguments << "--resources" << QString::fromStdString(resources.string());
    return arguments;
}

QStringList tubeStage(int stage, const std::filesystem::path& resources) {
    return stageArguments(QStringLiteral("tube"), stage, resources);
}

QStringList chamberStage(int stage, const std::filesystem::path& resources) {
    return stageArguments(QStringLiteral("chamber"), stage, resources);
}

std::filesystem::path copyTubeResources(const std::filesystem::path& into) {
    const auto folder = into / "impedanceTubeAbs";
    std::filesystem::create_directories(folder / "excel");
    std::filesystem::copy_file(tubeResources / "excel/resultsSheet.xlsm", folder / "excel/resultsSheet.xlsm");
    return folder;
}

std::filesystem::path copyAllResources(const std::filesystem::path& into, const std::string& kind) {
    std::filesystem::create_directories(into);
    std::filesystem::copy(std::filesystem::path(SONAVEL_BIN_DIR) / "reports", into / "reports",
                          std::filesystem::copy_options::recursive);
    const auto folder = into / "reports" / kind;
    // The copy starts as if no path had been remembered; remove does nothing when the file is
    // absent.
    std::filesystem::remove(folder / "lastPath.txt");
    return folder;
}

std::string quoted(const std::string& text) {
    std::string literal = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[7];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
            literal += escape;
        } else {
            literal += c;
        }
    }
    return literal + "\"";
}

void makeAnswerPipe(const std::filesystem::path& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
}

void feedAnswerPipe(const std::filesystem::path& path, const std::string& answers,
                    const std::function<bool()>& readerEnded) {
    const auto deadline = std::chrono::steady_clock::now() + test::processDeadline;
    int fd = -1;
    // Opening a FIFO for writing with O_NONBLOCK fails with ENXIO while no reader has it open. The
    // loop therefore retries until the stage opens it, and fails on any other error, on an ended
    // reader or at the deadline.
    while ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
        ASSERT_EQ(errno, ENXIO);
        ASSERT_FALSE(readerEnded()) << "the stage ended without reading its answers";
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no stage opened " << path;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The whole answer text must go in one write; a short write fails the test.
    ASSERT_EQ(::write(fd, answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
    ::close(fd);
}

void feedAnswerPipe(const std::filesystem::path& path, const std::string& answers, ChildProcess& reader) {
    feedAnswerPipe(path, answers, [&reader] { return reader.ended(); });
}

} // namespace sonavel::e2e
