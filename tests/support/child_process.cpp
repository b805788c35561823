/*
 * Runs a child program through QProcess for the tests. The constructor starts it, hands it all of
 * its input and closes that input, then waits until it has started. finish, firstLines and ended
 * wait on the running child for a bounded time, and the destructor kills any child still running.
 * Failures to start and children that run too long are reported with ADD_FAILURE instead of being
 * thrown, so the test goes on and still gets the returned results.
 */
#include "support/child_process.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>

namespace sonavel::test {
namespace {

// QProcess waits take an int of milliseconds, so longer durations are capped at the int maximum;
// the default ten minutes, 600000 ms, fits.
int milliseconds(std::chrono::milliseconds duration) {
    return static_cast<int>(
        std::min<std::chrono::milliseconds::rep>(duration.count(), std::numeric_limits<int>::max()));
}

} // namespace

ChildProcess::ChildProcess(const QStringList& arguments, const QProcessEnvironment& environment,
                           const ProcessStart& start)
    : program_(start.program) {
    process_.setProgram(QString::fromStdString(program_.string()));
    process_.setArguments(arguments);
    process_.setProcessEnvironment(environment);
    if (!start.workingFolder.empty())
        process_.setWorkingDirectory(QString::fromStdString(start.workingFolder.string()));
    process_.start();
    process_.write(start.input.data(), static_cast<qint64>(start.input.size()));
    // Closing the write channel gives the child the end of its input, so a child that reads to the
    // end does not wait forever.
    process_.closeWriteChannel();
    // -1 waits with no time limit.
    started_ = process_.waitForStarted(-1);
    if (!started_)
        ADD_FAILURE() << "cannot start " << program_ << ": " << process_.errorString().toStdString();
    // Stays 0 when the child did not start.
    pid_ = process_.processId();
}

ChildProcess::~ChildProcess() {
    if (process_.state() != QProcess::NotRunning)
        stop();
}

bool ChildProcess::ended() {
    // The 1 ms wait lets a child that has just ended be seen as ended.
    return process_.state() == QProcess::NotRunning || process_.waitForFinished(1);
}

Finished ChildProcess::finish(std::chrono::milliseconds deadline) {
    if (!started_)
        return {-1, "", process_.errorString().toStdString()};
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(milliseconds(deadline))) {
        ADD_FAILURE() << program_ << " still runs after " << deadline.count() << " ms";
        // A killed child does not end normally, so the check below fails too and the exit code
        // comes back as -1.
        stop();
    }
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit) << program_;
    const bool normal = process_.exitStatus() == QProcess::NormalExit;
    return {normal ? process_.exitCode() : -1, process_.readAllStandardOutput().toStdString(),
            process_.readAllStandardError().toStdString()};
}

std::string ChildProcess::firstLines(int count, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    std::string lines;
    for (int line = 0; line < count; ++line) {
        // canReadLine is true only once a whole line is buffered. Each wait uses the time left
        // until the shared deadline, so all the lines together get at most `deadline`.
        while (!process_.canReadLine()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !process_.waitForReadyRead(milliseconds(left))) {
                ADD_FAILURE() << program_ << " wrote " << line << " of " << count << " lines: " << lines;
                return lines;
            }
        }
        lines += process_.readLine().toStdString();
    }
    return lines;
}

void ChildProcess::stop() {
    process_.kill();
    process_.waitForFinished(-1);
}

Finished runProgram(const std::filesystem::path& program, const QStringList& arguments,
                    const QProcessEnvironment& environment, const std::string& input) {
    // Runs the child to its end with the default deadline; the child object is gone once the
    // result is returned.
    return ChildProcess(arguments, environment, {.program = program, .input = input}).finish();
}

} // namespace sonavel::test
