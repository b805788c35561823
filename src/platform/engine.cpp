#include "platform/engine.h"

#include "platform/files.h"
#include "platform/stage_end.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <locale.h>
#include <optional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace sonavel {
namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

constexpr std::string_view program = "lualatex";

std::string errnoText(int error) {
    return std::strerror(error);
}

// Empty entries are skipped: a lualatex lying in the current folder is not the one meant.
std::optional<fs::path> findOnPath(std::string_view name) {
    const char* value = std::getenv("PATH");
    std::string_view folders = value ? value : "/bin:/usr/bin";
    while (true) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        if (!folder.empty()) {
            const fs::path candidate = fs::path(folder) / name;
            std::error_code ec;
            if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
                return fs::absolute(candidate, ec);
        }
        if (colon == std::string_view::npos)
            return std::nullopt;
        folders.remove_prefix(colon + 1);
    }
}

// An existing folder that may be written, or one that could be created below such a folder.
bool writableFolder(const fs::path& folder) {
    std::error_code ec;
    fs::path path = fs::absolute(folder, ec);
    if (ec)
        return false;
    while (true) {
        const fs::file_status status = fs::status(path, ec);
        if (fs::exists(status))
            return fs::is_directory(status) && ::access(path.c_str(), W_OK) == 0;
        if (!path.has_relative_path())
            return false;
        path = path.parent_path();
    }
}

// A per-user folder under the temporary folder, reused so that luaotfload's font database is built
// once; a private one when a folder of that name belongs to someone else.
fs::path ownCacheFolder() {
    const fs::path temp = fs::temp_directory_path();
    const fs::path folder = temp / ("sonavel-texmf-" + std::to_string(::getuid()));
    if (::mkdir(folder.c_str(), 0700) == 0)
        return folder;
    struct stat info {};
    if (errno == EEXIST && ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::getuid() && (info.st_mode & 077) == 0)
        return folder;
    std::string pattern = (temp / "sonavel-texmf-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr)
        return pattern;
    throw StageError("nie można utworzyć folderu podręcznego programu lualatex w " + temp.string() + ": " +
                     errnoText(errno));
}

bool hasName(std::string_view entry, std::string_view name) {
    return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
}

// lualatex refuses to start ("Unable to read environment locale") when the environment names a
// locale that is not installed; it needs none for typesetting.
bool environmentLocaleInstalled() {
    const locale_t locale = ::newlocale(LC_ALL_MASK, "", locale_t{});
    if (locale == locale_t{})
        return false;
    ::freelocale(locale);
    return true;
}

std::vector<std::string> engineEnvironment(const std::vector<std::string>& extra) {
    const bool plainLocale = !environmentLocaleInstalled();
    const bool ownCache =
        !engineHasWritableCache([](const char* name) { return std::getenv(name); }, writableFolder);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& entry) {
            return hasName(text, std::string_view(entry).substr(0, entry.find('=')));
        });
        if (replaced || hasName(text, "max_print_line") || (plainLocale && hasName(text, "LC_ALL")) ||
            (ownCache && (hasName(text, "TEXMFVAR") || hasName(text, "TEXMFCACHE"))))
            continue;
        environment.emplace_back(text);
    }
    // Unwrapped terminal lines, so that a "<file>:<line>: <message>" line can be read back whole.
    environment.emplace_back("max_print_line=100000");
    if (plainLocale)
        environment.emplace_back("LC_ALL=C.UTF-8");
    if (ownCache) {
        const std::string folder = ownCacheFolder().string();
        environment.push_back("TEXMFVAR=" + folder);
        environment.push_back("TEXMFCACHE=" + folder);
    }
    environment.insert(environment.end(), extra.begin(), extra.end());
    return environment;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    result.reserve(texts.size() + 1);
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

std::string readFrom(const fs::path& path, std::streamoff offset) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(offset);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "<file>:<digits>: " with a non-empty file part.
bool isFileLineError(std::string_view line) {
    for (std::size_t colon = line.find(':', 1); colon != std::string_view::npos;
         colon = line.find(':', colon + 1)) {
        std::size_t end = colon + 1;
        while (end < line.size() && line[end] >= '0' && line[end] <= '9')
            ++end;
        if (end > colon + 1 && line.substr(end, 2) == ": ")
            return true;
    }
    return false;
}

} // namespace

EngineLog::EngineLog(fs::path path, bool keep) : path_(std::move(path)) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | (keep ? 0 : O_TRUNC) | O_APPEND | O_CLOEXEC, 0666);
    if (fd_ < 0)
        throw FileError("nie można otworzyć pliku " + path_.string() + ": " + errnoText(errno));
}

EngineLog::~EngineLog() {
    ::close(fd_);
}

std::vector<std::string> engineArguments(const EngineJob& job) {
    return {"-interaction=nonstopmode",
            "-file-line-error",
            "-output-directory",
            job.outputDirectory.string(),
            "-jobname",
            job.jobName,
            (job.texDirectory / job.document).string()};
}

EngineRun::EngineRun(const EngineJob& job, EngineLog& log) : logPath_(log.path()) {
    const std::optional<fs::path> lualatex = findOnPath(program);
    if (!lualatex)
        throw StageError("nie można uruchomić programu lualatex: nie ma go w żadnym folderze zmiennej PATH");

    // The engine works in the TeX folder, so relative folders are fixed here, in ours.
    EngineJob absoluteJob = job;
    absoluteJob.texDirectory = fs::absolute(job.texDirectory);
    absoluteJob.outputDirectory = fs::absolute(job.outputDirectory);
    std::vector<std::string> arguments = engineArguments(absoluteJob);
    arguments.insert(arguments.begin(), std::string(program));
    std::vector<std::string> environment = engineEnvironment(job.environment);
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);

    SpawnActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(actions.get(), log.descriptor(), STDOUT_FILENO);
    ::posix_spawn_file_actions_addchdir_np(actions.get(), absoluteJob.texDirectory.c_str());

    const off_t start = ::lseek(log.descriptor(), 0, SEEK_END);
    logStart_ = start < 0 ? 0 : start;
    pid_t pid = 0;
    const int error =
        ::posix_spawn(&pid, lualatex->c_str(), actions.get(), nullptr, argv.data(), envp.data());
    if (error != 0)
        throw StageError("nie można uruchomić programu lualatex (" + lualatex->string() + ") w folderze " +
                         absoluteJob.texDirectory.string() + ": " + errnoText(error));
    pid_ = pid;
}

EngineRun::~EngineRun() {
    if (outcome_ || pid_ < 0)
        return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

std::optional<EngineOutcome> EngineRun::poll() {
    if (outcome_)
        return outcome_;
    int status = 0;
    const pid_t result = ::waitpid(pid_, &status, WNOHANG);
    if (result == pid_)
        outcome_ = outcomeOf(status);
    else if (result < 0 && errno != EINTR)
        throw StageError("błąd oczekiwania na zakończenie programu lualatex: " + errnoText(errno));
    return outcome_;
}

EngineOutcome EngineRun::outcomeOf(int status) const {
    EngineOutcome outcome;
    if (WIFSIGNALED(status))
        outcome.signal = WTERMSIG(status);
    else
        outcome.exitCode = WEXITSTATUS(status);
    if (outcome.failed())
        outcome.firstError = firstEngineError(readFrom(logPath_, logStart_));
    return outcome;
}

EngineOutcome runEngine(const EngineJob& job, EngineLog& log, const std::function<void()>& whileWaiting) {
    EngineRun run(job, log);
    auto lastCall = std::chrono::steady_clock::now();
    while (true) {
        if (const std::optional<EngineOutcome> outcome = run.poll())
            return *outcome;
        std::this_thread::sleep_for(10ms);
        if (whileWaiting && std::chrono::steady_clock::now() - lastCall >= 100ms) {
            whileWaiting();
            lastCall = std::chrono::steady_clock::now();
        }
    }
}

std::string firstEngineError(std::string_view output) {
    while (!output.empty()) {
        const std::size_t lineEnd = output.find('\n');
        std::string_view line = output.substr(0, lineEnd);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (isFileLineError(line))
            return std::string(line);
        // Errors raised outside the file-line form, such as LaTeX's missing file, keep TeX's "! ".
        if (line.starts_with("! ") && line.size() > 2)
            return std::string(line.substr(2));
        if (lineEnd == std::string_view::npos)
            break;
        output.remove_prefix(lineEnd + 1);
    }
    return {};
}

bool isCompletePdf(const fs::path& pdf) {
    std::ifstream in(pdf, std::ios::binary);
    if (!in)
        return false;
    char header[5] = {};
    in.read(header, sizeof header);
    if (!in || std::string_view(header, sizeof header) != "%PDF-")
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    constexpr std::streamoff tailSize = 1024;
    in.seekg(size > tailSize ? size - tailSize : 0);
    const std::string tail{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return tail.find("%%EOF") != std::string::npos;
}

bool engineHasWritableCache(const std::function<const char*(const char*)>& environment,
                            const std::function<bool(const fs::path&)>& writable) {
    const char* home = environment("HOME");
    // kpathsea lists may be separated by ':' or ';' and start with '~' for HOME.
    const auto anyWritable = [&](std::string_view list) {
        while (true) {
            const std::size_t separator = list.find_first_of(":;");
            std::string_view item = list.substr(0, separator);
            if (!item.empty()) {
                std::string folder(item);
                if (item.front() == '~' && home != nullptr)
                    folder = std::string(home) + folder.substr(1);
                if (writable(folder))
                    return true;
            }
            if (separator == std::string_view::npos)
                return false;
            list.remove_prefix(separator + 1);
        }
    };
    // The first of these that is set is the one luaotfload looks at.
    for (const char* name : {"TEXMFCACHE", "TEXMFVAR"})
        if (const char* value = environment(name); value != nullptr && *value != '\0')
            return anyWritable(value);
    return home != nullptr && *home != '\0' && writable(home);
}

} // namespace sonavel
