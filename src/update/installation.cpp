/*
 * Manages the installation folder during an update. It finds the running program through /proc,
 * stages a package in a hidden temporary folder beside the installation under an exclusive flock,
 * swaps the new tree in, and can swap the old one back. Swaps use an atomic folder exchange where
 * the kernel offers one, otherwise two renames with terminal and kill signals held. Hidden sibling
 * names derived from the installation folder's name mark the lock, backup and staging folders, so
 * leftovers can be found and removed at the next start. FolderMoves carries the rename calls, so
 * tests can stand in for them.
 */
#include "update/installation.h"

#include "platform/files.h"
#include "update/update_error.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavel {
namespace fs = std::filesystem;
namespace {

// For folder /opt/sonavel and suffix "backup" this gives ".sonavel.sonavel-backup"; the leading
// dot hides it.
std::string hiddenName(const Installation& installation, const std::string& suffix) {
    return "." + installation.folder.filename().string() + ".sonavel-" + suffix;
}

// Lying in the parent folder, the lock file keeps its path when the installation folder is
// swapped.
fs::path lockFile(const Installation& installation) {
    return installation.folder.parent_path() / hiddenName(installation, "update.lock");
}

std::string systemError() {
    return std::strerror(errno);
}

// lstat does not follow the link, so this tells a planted link from other causes of ELOOP.
bool isLink(const fs::path& file) {
    struct stat info {};
    return ::lstat(file.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

[[noreturn]] void lockFailure(const fs::path& file, const std::string& why) {
    throw UpdateError("plik blokady aktualizacji " + file.string() + " " + why);
}

// The update lock of the installation, or nothing when another process holds it. The lock file lies
// beside the installation, where others may be able to write (a shared folder): a link planted in
// its place is refused, never followed to whatever file it names.
std::optional<FileDescriptor> tryLock(const Installation& installation) {
    const fs::path file = lockFile(installation);
    // O_NOFOLLOW makes open fail with ELOOP on a link, O_NONBLOCK keeps a FIFO at that name from
    // blocking, and O_CLOEXEC keeps the descriptor out of a program started by execv.
    FileDescriptor fd(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    if (!fd) {
        // ELOOP without a link at the name gets the generic message below.
        if (errno == ELOOP && isLink(file))
            lockFailure(file,
                        "jest dowiązaniem symbolicznym (ktoś mógł je podłożyć); usuń je, żeby aktualizować");
        lockFailure(file, "nie daje się otworzyć: " + systemError());
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        lockFailure(file, "nie daje się odczytać: " + systemError());
    // A directory, device or other non-file at that name is refused.
    if (!S_ISREG(info.st_mode))
        lockFailure(file, "nie jest zwykłym plikiem; usuń go, żeby aktualizować");
    int result = 0;
    // Retried when a signal interrupts the call.
    do
        result = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return fd;
    // Only "already locked" means another updater; any other error is thrown.
    if (errno == EWOULDBLOCK)
        return std::nullopt;
    lockFailure(file, "nie daje się zablokować: " + systemError());
}

// Covers the backup folder and every "update-" name, which includes staging folders and
// "update-discarded".
bool isLeftover(const Installation& installation, const std::string& name) {
    return name == hiddenName(installation, "backup") ||
           name.starts_with(hiddenName(installation, "update-"));
}

// These errno values mean the exchange is unavailable on this kernel or filesystem and select the
// rename fallback; any other errno is a real failure.
bool exchangeUnsupported() {
    return errno == EINVAL || errno == ENOSYS || errno == ENOTSUP;
}

// The signals of a closed terminal, Ctrl+C and a plain kill, held back while the fallback's two
// renames run, then delivered as they would have been. Dispositions are process-wide, so this also
// covers the other threads a Qt application has; masking would cover only this one.
volatile std::sig_atomic_t heldSignal = 0;

// Only the last signal is remembered; several arriving during the renames are raised as one.
void holdSignal(int signal) {
    heldSignal = signal;
}

class SignalsHeld {
public:
    // The previous dispositions are saved so the destructor can put back exactly what was there.
    SignalsHeld() {
        struct sigaction hold {};
        hold.sa_handler = holdSignal;
        sigemptyset(&hold.sa_mask);
        for (std::size_t i = 0; i < held.size(); ++i)
            ::sigaction(held[i], &hold, &previous_[i]);
    }
    // Dispositions are restored before raising, so a held signal meets its original handler or
    // default action.
    ~SignalsHeld() {
        for (std::size_t i = 0; i < held.size(); ++i)
            ::sigaction(held[i], &previous_[i], nullptr);
        if (const int signal = heldSignal; signal != 0) {
            heldSignal = 0;
            std::raise(signal);
        }
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    static constexpr std::array held{SIGHUP, SIGINT, SIGQUIT, SIGTERM};
    std::array<struct sigaction, held.size()> previous_{};
};

// The fallback: `current` aside to `aside`, then `replacement` in its place; on a failed second
// move `current` goes back. Returns the reason of a failure, empty on success.
std::string moveAsideAndIn(const fs::path& current, const fs::path& aside, const fs::path& replacement,
                           const FolderMoves& moves) {
    // Held for the whole function, covering every rename, including the one that moves the old
    // tree back.
    const SignalsHeld held;
    if (!moves.rename(current, aside))
        return "nie można przenieść folderu " + current.string() + " do " + aside.string() + ": " +
               systemError();
    // Success: the old tree stays at `aside` for the caller to use.
    if (moves.rename(replacement, current))
        return {};
    const std::string reason = systemError();
    // The second move failed, so `current` is moved back; if that fails too, both reasons are
    // returned.
    if (!moves.rename(aside, current))
        return "nie można przenieść folderu " + replacement.string() + " do " + current.string() + ": " +
               reason + "; nie udało się też przenieść z powrotem " + aside.string() + ": " + systemError();
    return "nie można przenieść folderu " + replacement.string() + " do " + current.string() + ": " + reason;
}

} // namespace

// The resolved link gives the real executable, and the installation folder is its parent.
Installation runningInstallation() {
    std::error_code error;
    fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error)
        throw UpdateError("nie można ustalić ścieżki uruchomionego programu: " + error.message());
    return {executable.parent_path(), executable};
}

std::vector<std::string> processArguments() {
    // The kernel reports no size for this file: read it to its end.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    // Arguments are separated by NUL bytes, so each getline yields one argument, empty ones
    // included.
    for (std::string argument; std::getline(in, argument, '\0');)
        arguments.push_back(argument);
    return arguments;
}

fs::path backupFolder(const Installation& installation) {
    return installation.folder.parent_path() / hiddenName(installation, "backup");
}

// Errors while listing the parent are ignored, so an unreadable parent finds nothing.
void removeUpdateLeftovers(const Installation& installation) {
    std::error_code error;
    std::vector<fs::path> leftovers;
    for (const auto& item : fs::directory_iterator(installation.folder.parent_path(), error))
        if (isLeftover(installation, item.path().filename().string()))
            leftovers.push_back(item.path());
    if (leftovers.empty())
        return;
    // A held lock means an update may be running and its staging folder is in use, so nothing is
    // removed; the lock is released when this returns.
    const auto lock = tryLock(installation);
    if (!lock)
        return;
    for (const fs::path& leftover : leftovers)
        fs::remove_all(leftover, error);
}

StagingArea::StagingArea(const Installation& installation) {
    const fs::path parent = installation.folder.parent_path();
    // The parent must be writable for the staging folder and the renames, and the installation
    // folder for the swap.
    for (const fs::path& folder : {parent, installation.folder})
        if (::access(folder.c_str(), W_OK) != 0)
            throw UpdateError("brak prawa zapisu w folderze " + folder.string() +
                              " (instalację z pakietu Debiana aktualizuje się przez apt)");
    auto lock = tryLock(installation);
    if (!lock)
        throw UpdateError("inny proces aktualizuje już tę instalację");
    // Held for the staging area's lifetime; a throw below closes it with the member.
    lock_ = std::move(*lock);
    std::string pattern = (parent / hiddenName(installation, "update-XXXXXX")).string();
    // mkdtemp replaces the trailing XXXXXX with a unique suffix and creates the folder readable
    // only by its owner.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw UpdateError("nie można utworzyć folderu aktualizacji w " + parent.string() + ": " +
                          systemError());
    folder_ = pattern;
    const fs::path package = folder_ / "package";
    // O_EXCL with O_NOFOLLOW requires a new file, so nothing placed at that name beforehand is
    // written to.
    package_ =
        FileDescriptor(::open(package.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!package_) {
        const std::string reason = systemError();
        std::error_code ignored;
        // Removes the half-made staging folder so a failed construction leaves nothing behind.
        fs::remove_all(folder_, ignored);
        throw UpdateError("nie można utworzyć pliku " + package.string() + ": " + reason);
    }
}

// Removes the staging folder with the package and anything unpacked, ignoring errors.
StagingArea::~StagingArea() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

void carryOverLocalFiles(const fs::path& from, const fs::path& to) {
    // Carries sonavel.ini and, for each folder under reports, its lastPathFileName.
    std::vector<fs::path> files{"sonavel.ini"};
    std::error_code error;
    for (const auto& kind : fs::directory_iterator(from / "reports", error))
        if (kind.is_directory())
            files.push_back(fs::path("reports") / kind.path().filename() / lastPathFileName);
    for (const fs::path& file : files) {
        // A file is skipped when the old one is missing, the new tree already has one (the
        // package's copy wins), or its folder does not exist in the new tree.
        if (!fs::is_regular_file(from / file) || fs::exists(to / file) ||
            !fs::is_directory((to / file).parent_path()))
            continue;
        fs::copy_file(from / file, to / file, error);
        if (error)
            throw UpdateError("nie można przenieść pliku " + (from / file).string() +
                              " do nowej wersji: " + error.message());
    }
}

FolderMoves systemFolderMoves() {
    FolderMoves moves;
    // Without RENAME_EXCHANGE the exchange reports ENOSYS, which selects the rename fallback.
    moves.exchange = [](const fs::path& a, const fs::path& b) {
#ifdef RENAME_EXCHANGE
        return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
#else
        errno = ENOSYS;
        return false;
#endif
    };
    moves.rename = [](const fs::path& from, const fs::path& to) {
        return ::rename(from.c_str(), to.c_str()) == 0;
    };
    return moves;
}

fs::path replaceInstallation(const Installation& installation, const fs::path& unpacked,
                             const FolderMoves& moves) {
    const fs::path backup = backupFolder(installation);
    std::error_code error;
    // A stale backup is removed first, since rename cannot move a folder onto a non-empty one.
    fs::remove_all(backup, error);
    // After the exchange the installation path holds the new tree and `unpacked` holds the old
    // one.
    if (moves.exchange(installation.folder, unpacked)) {
        // A crash from here on leaves the new installation in place and the old one in the staging
        // folder, which the next start removes.
        if (moves.rename(unpacked, backup))
            return backup;
        // The old tree stays in the staging folder, and that path is returned so it can still be
        // restored.
        return unpacked;
    }
    if (!exchangeUnsupported())
        throw UpdateError("nie można podmienić folderu " + installation.folder.string() + ": " +
                          systemError());
    if (const std::string failure = moveAsideAndIn(installation.folder, backup, unpacked, moves);
        !failure.empty())
        throw UpdateError(failure);
    return backup;
}

void restoreInstallation(const Installation& installation, const fs::path& oldTree,
                         const FolderMoves& moves) {
    std::error_code error;
    // The exchange puts the old tree back and leaves the new one at oldTree, which is then
    // deleted.
    if (moves.exchange(installation.folder, oldTree)) {
        fs::remove_all(oldTree, error);
        return;
    }
    if (!exchangeUnsupported())
        throw UpdateError("nie można przywrócić poprzedniej wersji z " + oldTree.string() + ": " +
                          systemError());
    // A "update-" name, so isLeftover catches it if the removal below fails.
    const fs::path discarded =
        installation.folder.parent_path() / hiddenName(installation, "update-discarded");
    if (const std::string failure = moveAsideAndIn(installation.folder, discarded, oldTree, moves);
        !failure.empty())
        throw UpdateError("nie można przywrócić poprzedniej wersji: " + failure);
    fs::remove_all(discarded, error);
}

void restartProgram(const fs::path& executable, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // With no arguments, argv[0] is the executable's path. The copies keep the strings alive for
    // argv's pointers.
    std::vector<std::string> copies =
        arguments.empty() ? std::vector<std::string>{executable.string()} : arguments;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // execv discards unflushed output buffers, so they are written first.
    std::cout.flush();
    std::fflush(nullptr);
    ::execv(executable.c_str(), argv.data());
    // execv returns only on failure, with errno set.
    throw UpdateError("nie można uruchomić nowej wersji " + executable.string() + ": " + systemError());
}

} // namespace sonavel
