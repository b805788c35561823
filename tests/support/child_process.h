#pragma once

// The one runner of child processes in the tests: the built programs (stages, the launcher, the
// tools), scripts and system tools, started with an argument list and an environment of the test's
// choosing, then run to their end or read while they run.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace sonavel::test {

inline const std::filesystem::path sonavelProgram = std::filesystem::path(SONAVEL_BIN_DIR) / "sonavel";

// Long enough for a stage that typesets every report of a job on a slow machine; a child that hangs
// fails its test instead of stalling the whole run.
inline constexpr std::chrono::milliseconds processDeadline = std::chrono::minutes(10);

struct Finished {
    int exitCode = -1; // -1 when the child did not end by itself
    std::string out;
    std::string err;
};

// How a child starts, besides its arguments and environment.
struct ProcessStart {
    std::filesystem::path program = sonavelProgram; // a bare name is looked up on PATH
    std::filesystem::path workingFolder{};          // empty: the test program's own
    std::string input{};                            // what the child reads before the end of its input
};

class ChildProcess {
public:
    ChildProcess(const QStringList& arguments, const QProcessEnvironment& environment,
                 const ProcessStart& start = {})
        : program_(start.program) {
        process_.setProgram(QString::fromStdString(program_.string()));
        process_.setArguments(arguments);
        process_.setProcessEnvironment(environment);
        if (!start.workingFolder.empty())
            process_.setWorkingDirectory(QString::fromStdString(start.workingFolder.string()));
        process_.start();
        process_.write(start.input.data(), static_cast<qint64>(start.input.size()));
        process_.closeWriteChannel();
        started_ = process_.waitForStarted(-1);
        if (!started_)
            ADD_FAILURE() << "cannot start " << program_ << ": " << process_.errorString().toStdString();
        pid_ = process_.processId();
    }

    // A child the test left running is stopped, so that no test leaves processes behind.
    ~ChildProcess() {
        if (process_.state() != QProcess::NotRunning)
            stop();
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    QProcess& process() { return process_; }
    qint64 pid() const { return pid_; }

    // Waits up to a millisecond; true once the child has ended.
    bool ended() { return process_.state() == QProcess::NotRunning || process_.waitForFinished(1); }

    // Waits for the child's end; one that outlives the deadline fails the test and is killed.
    Finished finish(std::chrono::milliseconds deadline = processDeadline) {
        if (!started_)
            return {-1, "", process_.errorString().toStdString()};
        if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(milliseconds(deadline))) {
            ADD_FAILURE() << program_ << " still runs after " << deadline.count() << " ms";
            stop();
        }
        EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit) << program_;
        const bool normal = process_.exitStatus() == QProcess::NormalExit;
        return {normal ? process_.exitCode() : -1, process_.readAllStandardOutput().toStdString(),
                process_.readAllStandardError().toStdString()};
    }

    // The first `count` lines of standard output, once they are there; the rest stays to be read.
    std::string firstLines(int count, std::chrono::milliseconds deadline = processDeadline) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        std::string lines;
        for (int line = 0; line < count; ++line) {
            while (!process_.canReadLine()) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    end - std::chrono::steady_clock::now());
                if (left.count() <= 0 || !process_.waitForReadyRead(milliseconds(left))) {
                    ADD_FAILURE() << program_ << " wrote " << line << " of " << count << " lines: " << lines;
                    return lines;
                }
            }
            lines += process_.readLine().toStdString();
        }
        return lines;
    }

    // Kills the child and waits until it is gone.
    void stop() {
        process_.kill();
        process_.waitForFinished(-1);
    }

private:
    static int milliseconds(std::chrono::milliseconds duration) {
        return static_cast<int>(
            std::min<std::chrono::milliseconds::rep>(duration.count(), std::numeric_limits<int>::max()));
    }

    std::filesystem::path program_;
    QProcess process_;
    bool started_ = false;
    qint64 pid_ = 0;
};

// Runs a program to its end with `input` on its console.
inline Finished runProgram(const std::filesystem::path& program, const QStringList& arguments,
                           const QProcessEnvironment& environment, const std::string& input = "") {
    return ChildProcess(arguments, environment, {.program = program, .input = input}).finish();
}

} // namespace sonavel::test
