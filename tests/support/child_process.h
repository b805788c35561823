#pragma once

// The one runner of child processes in the tests: the built programs (stages, the launcher, the
// tools), scripts and system tools, started with an argument list and an environment of the test's
// choosing, then run to their end or read while they run.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <chrono>
#include <filesystem>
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
                 const ProcessStart& start = {});
    // A child the test left running is stopped, so that no test leaves processes behind.
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    QProcess& process() { return process_; }
    qint64 pid() const { return pid_; }

    // Waits up to a millisecond; true once the child has ended.
    bool ended();

    // Waits for the child's end; one that outlives the deadline fails the test and is killed.
    Finished finish(std::chrono::milliseconds deadline = processDeadline);

    // The first `count` lines of standard output, once they are there; the rest stays to be read.
    std::string firstLines(int count, std::chrono::milliseconds deadline = processDeadline);

    // Kills the child and waits until it is gone.
    void stop();

private:
    std::filesystem::path program_;
    QProcess process_;
    bool started_ = false;
    qint64 pid_ = 0;
};

// Runs a program to its end with `input` on its console.
Finished runProgram(const std::filesystem::path& program, const QStringList& arguments,
                    const QProcessEnvironment& environment, const std::string& input = "");

} // namespace sonavel::test
