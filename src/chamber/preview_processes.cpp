#include "chamber/preview_processes.h"

#include "platform/stage_end.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sonavel::reverb_chamber {
namespace fs = std::filesystem;

namespace {

// A new, private file for the preview's data, written through the descriptor that created it
// exclusively, so nothing else in the shared temporary folder can stand in its place.
fs::path writeTemporaryPreviewFile(const PreviewData& data) {
    std::string name = (fs::temp_directory_path() / "sonavel-podglad-XXXXXX.json").string();
    // mkstemps replaces the six X's in place and leaves the last 5 characters, ".json", as the
    // suffix.
    const int fd = ::mkstemps(name.data(), 5);
    if (fd < 0)
        throw StageError("nie można utworzyć pliku podglądu w folderze tymczasowym: " +
                         std::string(std::strerror(errno)));
    const std::string bytes = previewFileText(data);
    std::size_t written = 0;
    // write may take only part of the bytes, so the loop goes on from where it stopped; an
    // interrupted call is retried, and any other failure closes and removes the file before
    // throwing.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const std::string why = std::strerror(errno);
            ::close(fd);
            ::unlink(name.c_str());
            throw StageError("nie można zapisać pliku podglądu " + name + ": " + why);
        }
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return name;
}

class SpawnSettings {
public:
    // Owns the posix_spawn file actions, so they are destroyed on every way out of open, a failed
    // spawn included; copying is deleted because the actions must be destroyed once.
    SpawnSettings() {
        ::posix_spawn_file_actions_init(&actions_);
        // A preview asks nothing on the console.
        ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    ~SpawnSettings() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    const posix_spawn_file_actions_t* actions() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// A function-local static, so the instance exists from the first call and installPreviews and
// previews share it.
std::unique_ptr<Previews>& installed() {
    static std::unique_ptr<Previews> instance;
    return instance;
}

} // namespace

PreviewProcesses::PreviewProcesses(fs::path program) : program_(std::move(program)) {}

void PreviewProcesses::open(const PreviewData& data) {
    const fs::path file = writeTemporaryPreviewFile(data);
    std::string program = program_.string();
    std::string option = "--preview";
    std::string argument = file.string();
    // posix_spawn takes non-const char pointers, hence the local strings whose buffers argv points
    // into; they live until open returns.
    char* argv[] = {program.data(), option.data(), argument.data(), nullptr};
    const SpawnSettings settings;
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, program.c_str(), settings.actions(), nullptr, argv, environ);
    if (error != 0) {
        // No process holds the file after a failed spawn, so it is removed here rather than in
        // waitUntilClosed.
        std::error_code ignored;
        fs::remove(file, ignored);
        throw StageError("nie można uruchomić podglądu chłonności (" + program +
                         "): " + std::strerror(error));
    }
    running_.push_back({pid, file});
}

void PreviewProcesses::waitUntilClosed() {
    for (const Running& preview : running_) {
        int status = 0;
        // Blocks until that preview exits, retrying when a signal interrupts the wait; the file is
        // removed even if waitpid fails for another reason.
        while (::waitpid(preview.pid, &status, 0) < 0 && errno == EINTR) {
        }
        std::error_code ignored;
        fs::remove(preview.file, ignored);
    }
    running_.clear();
}

Previews& previews() {
    if (!installed())
        installed() = std::make_unique<PreviewProcesses>(fs::read_symlink("/proc/self/exe"));
    return *installed();
}

void installPreviews(std::unique_ptr<Previews> implementation) {
    installed() = std::move(implementation);
}

} // namespace sonavel::reverb_chamber
