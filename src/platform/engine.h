#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavel {

// The engine's standard output: opened emptied (or, asked to, kept); every run given it appends, so the
// two runs of one language of the main report share one log.
class EngineLog {
public:
    explicit EngineLog(std::filesystem::path path, bool keep = false);
    ~EngineLog();
    EngineLog(const EngineLog&) = delete;
    EngineLog& operator=(const EngineLog&) = delete;

    const std::filesystem::path& path() const { return path_; }
    int descriptor() const { return fd_; }

private:
    std::filesystem::path path_;
    int fd_;
};

// One lualatex run: `document` in `texDirectory` (also the working directory), the PDF and the
// by-products named after `jobName` in `outputDirectory`.
struct EngineJob {
    std::filesystem::path texDirectory;
    std::string document;
    std::filesystem::path outputDirectory;
    std::string jobName;
    // "NAME=value" entries the run's environment has beside the program's own.
    std::vector<std::string> environment = {};
};

struct EngineOutcome {
    int exitCode = 0;       // meaningful when signal is 0
    int signal = 0;         // the signal that ended the run, 0 when it exited
    std::string firstError; // the run's first error line (firstEngineError), empty when none

    bool failed() const { return signal != 0 || exitCode != 0; }
};

// The engine's arguments after the program name.
std::vector<std::string> engineArguments(const EngineJob& job);

// One lualatex run under way, started at construction (see runEngine); several may run side by side.
// A run that is still under way when its object goes is stopped.
class EngineRun {
public:
    // Throws StageError naming the program when it cannot be started.
    EngineRun(const EngineJob& job, EngineLog& log);
    ~EngineRun();
    EngineRun(const EngineRun&) = delete;
    EngineRun& operator=(const EngineRun&) = delete;

    // The outcome once the run has ended, without waiting; nothing while it runs.
    std::optional<EngineOutcome> poll();

private:
    EngineOutcome outcomeOf(int status) const;

    std::filesystem::path logPath_;
    long long logStart_ = 0;
    int pid_ = -1;
    std::optional<EngineOutcome> outcome_;
};

// Runs lualatex (found on PATH) once, with standard input from the null device, standard output
// appended to `log` and standard error left to the console, and waits for it. `whileWaiting`, when
// given, is called about ten times a second during the run (keeps a progress window alive).
// Throws StageError naming the program when it cannot be started.
EngineOutcome runEngine(const EngineJob& job, EngineLog& log, const std::function<void()>& whileWaiting = {});

// The engine's first error in its output: the first line of the form "<file>:<line>: <message>" or
// of TeX's own "! <message>" (without the mark); empty when there is none.
std::string firstEngineError(std::string_view output);

// Whether the file is a whole PDF as the engine leaves it after a finished run: it starts with the
// PDF header and its last kilobyte holds the end-of-file mark. A run stopped halfway leaves a file
// without the end mark (viewers: "Couldn't find trailer dictionary").
bool isCompletePdf(const std::filesystem::path& pdf);

// Whether the environment offers luaotfload a cache it can write (TEXMFCACHE, TEXMFVAR or HOME);
// it aborts without one. `environment` looks a variable up (null when unset).
bool engineHasWritableCache(const std::function<const char*(const char*)>& environment,
                            const std::function<bool(const std::filesystem::path&)>& writable);

} // namespace sonavel
