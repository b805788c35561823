/*
 * Runs a built program with --version and turns what it prints into a version string or an
 * UpdateError. Standard output and standard error each come back through a close-on-exec pipe. The
 * child starts in its own process group, with stdin from /dev/null and a filtered environment,
 * while the parent polls both pipes against one deadline. On timeout the whole group is killed,
 * and in every case the child is reaped before its exit status and first output line are judged.
 */
#include "release/program_version.h"

#include "platform/file_descriptor.h"
#include "update/update_download.h"
#include "update/update_error.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace sonavel {
namespace fs = std::filesystem;
namespace {

using Clock = std::chrono::steady_clock;

// The tool's environment without what would let the program show a window or run a stage.
std::vector<std::string> programEnvironment() {
    // Each entry ends in '=', so only exactly these variable names are dropped; a name such as
    // DISPLAY_X is kept.
    constexpr std::array<std::string_view, 4> dropped{
        "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "SONAVEL_ANSWERS="};
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view text(*variable);
        if (std::none_of(dropped.begin(), dropped.end(),
                         [&](std::string_view name) { return text.starts_with(name); }))
            variables.emplace_back(text);
    }
    return variables;
}

// Builds the null-terminated array posix_spawn expects for argv and envp; the pointers aim into
// the strings' buffers, so texts must outlive the array unchanged.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

struct Pipe {
    FileDescriptor read;
    FileDescriptor write;
};

Pipe makePipe() {
    int ends[2];
    // Close-on-exec keeps the child from inheriting any pipe end except those dup2 puts on its
    // stdout and stderr; a stray inherited write end would delay end-of-file.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw UpdateError(std::string("nie można utworzyć łącza do programu: ") + std::strerror(errno));
    return {FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

// What the program wrote and how it ended; `timedOut` when it was stopped at the limit.
struct Run {
    std::string out;
    std::string err;
    int status = 0;
    bool timedOut = false;
};

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

pid_t start(const fs::path& program, const Pipe& out, const Pipe& err) {
    SpawnActions actions;
    // A program that reads input sees end-of-file at once instead of hanging until the limit.
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), out.write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), err.write.get(), STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so that stopping it stops whatever it started too.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's pid its group id, which kill(-pid) in runForVersion relies on.
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<std::string> arguments{program.string(), "--version"};
    std::vector<std::string> environment = programEnvironment();
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno, hence strerror(failed); the
    // temporary pointer arrays live until the end of this full expression.
    const int failed = ::posix_spawn(&pid, program.c_str(), actions.get(), &attributes,
                                     pointers(arguments).data(), pointers(environment).data());
    posix_spawnattr_destroy(&attributes);
    if (failed != 0)
        throw UpdateError("nie można uruchomić programu " + program.string() + ": " + std::strerror(failed));
    return pid;
}

// Reads both outputs until the program closes them or the deadline passes; true when closed.
bool readOutputs(int out, int err, Run& run, Clock::time_point deadline) {
    std::array<pollfd, 2> watched{pollfd{out, POLLIN, 0}, pollfd{err, POLLIN, 0}};
    std::array<std::string*, 2> into{&run.out, &run.err};
    while (watched[0].fd >= 0 || watched[1].fd >= 0) {
        // Recomputed on every pass, so wake-ups never extend the total wait; truncation makes
        // under one millisecond left count as expired.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        const int ready = ::poll(watched.data(), watched.size(), static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            throw UpdateError(std::string("nie można czytać wyjścia programu: ") + std::strerror(errno));
        for (std::size_t i = 0; ready > 0 && i < watched.size(); ++i) {
            if (watched[i].fd < 0 || watched[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t read = ::read(watched[i].fd, buffer, sizeof buffer);
            if (read > 0)
                into[i]->append(buffer, static_cast<std::size_t>(read));
            else if (read == 0 || errno != EINTR)
                watched[i].fd = -1;
        }
    }
    return true;
}

Run runForVersion(const fs::path& program, std::chrono::milliseconds limit) {
    Pipe out = makePipe();
    Pipe err = makePipe();
    const pid_t pid = start(program, out, err);
    // The parent drops its write ends here, otherwise the pipes never reach end-of-file and every
    // run would end as a timeout.
    out.write = FileDescriptor();
    err.write = FileDescriptor();
    Run run;
    run.timedOut = !readOutputs(out.read.get(), err.read.get(), run, Clock::now() + limit);
    if (run.timedOut)
        ::kill(-pid, SIGKILL);
    // The child is reaped even after the kill, so no zombie remains.
    while (::waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
    }
    return run;
}

std::string firstLine(const std::string& text) {
    // Without a newline the whole text is kept; "1.2.3\r\nbuild" gives "1.2.3".
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace

std::string reportedVersion(const fs::path& program, std::chrono::milliseconds limit) {
    const std::string name = program.string();
    const Run run = runForVersion(program, limit);
    if (run.timedOut)
        throw UpdateError("program " + name + " nie podał swojej wersji (--version) w ciągu " +
                          durationText(limit) + "; zatrzymano go");
    // Checked after the timeout and before empty output: exit code 2 with stderr "unknown option"
    // gives an error ending in that stderr line, and a signal reports its number.
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
        const std::string how = WIFEXITED(run.status) ? "kodem " + std::to_string(WEXITSTATUS(run.status))
                                                      : "sygnałem " + std::to_string(WTERMSIG(run.status));
        throw UpdateError("program " + name + " nie podał swojej wersji: --version zakończyło się " + how +
                          (run.err.empty() ? "" : " (" + firstLine(run.err) + ")"));
    }
    const std::string version = firstLine(run.out);
    if (version.empty())
        throw UpdateError("program " + name + " nie podał swojej wersji: --version nic nie wypisało");
    return version;
}

} // namespace sonavel
