#include "update/installation.h"

#include "platform/files.h"
#include "update/update_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sys/file.h>
#include <unistd.h>

namespace sonavel {
namespace fs = std::filesystem;
namespace {

std::string hiddenName(const Installation& installation, const std::string& suffix) {
    return "." + installation.folder.filename().string() + ".sonavel-" + suffix;
}

fs::path lockFile(const Installation& installation) {
    return installation.folder.parent_path() / hiddenName(installation, "update.lock");
}

// The update lock of the installation, or -1 when another process holds it (or it cannot be made).
int tryLock(const Installation& installation) {
    const int fd = ::open(lockFile(installation).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool isLeftover(const Installation& installation, const std::string& name) {
    return name == hiddenName(installation, "backup") ||
           name.starts_with(hiddenName(installation, "update-"));
}

// renameat2 with RENAME_EXCHANGE: both names stay valid all along.
bool exchange(const fs::path& a, const fs::path& b) {
#ifdef RENAME_EXCHANGE
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
#else
    errno = ENOSYS;
    return false;
#endif
}

bool exchangeUnsupported() {
    return errno == EINVAL || errno == ENOSYS || errno == ENOTSUP;
}

std::string systemError() {
    return std::strerror(errno);
}

} // namespace

Installation runningInstallation() {
    std::error_code error;
    fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error)
        throw UpdateError("nie można ustalić ścieżki uruchomionego programu");
    return {executable.parent_path(), executable};
}

std::vector<std::string> processArguments() {
    // The kernel reports no size for this file: read it to its end.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(in, argument, '\0');)
        arguments.push_back(argument);
    return arguments;
}

fs::path backupFolder(const Installation& installation) {
    return installation.folder.parent_path() / hiddenName(installation, "backup");
}

void removeUpdateLeftovers(const Installation& installation) {
    std::error_code error;
    std::vector<fs::path> leftovers;
    for (const auto& item : fs::directory_iterator(installation.folder.parent_path(), error))
        if (isLeftover(installation, item.path().filename().string()))
            leftovers.push_back(item.path());
    if (leftovers.empty())
        return;
    const int lock = tryLock(installation);
    if (lock < 0)
        return;
    for (const fs::path& leftover : leftovers)
        fs::remove_all(leftover, error);
    ::close(lock);
}

StagingArea::StagingArea(const Installation& installation) {
    const fs::path parent = installation.folder.parent_path();
    for (const fs::path& folder : {parent, installation.folder})
        if (::access(folder.c_str(), W_OK) != 0)
            throw UpdateError("brak prawa zapisu w folderze " + folder.string() +
                              " (instalację z pakietu Debiana aktualizuje się przez apt)");
    lock_ = tryLock(installation);
    if (lock_ < 0)
        throw UpdateError("inny proces aktualizuje już tę instalację");
    std::string pattern = (parent / hiddenName(installation, "update-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        const std::string reason = systemError();
        ::close(lock_);
        throw UpdateError("nie można utworzyć folderu aktualizacji w " + parent.string() + ": " + reason);
    }
    folder_ = pattern;
}

StagingArea::~StagingArea() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    ::close(lock_);
}

void carryOverLocalFiles(const fs::path& from, const fs::path& to) {
    std::vector<fs::path> files{"sonavel.ini"};
    std::error_code error;
    for (const auto& kind : fs::directory_iterator(from / "reports", error))
        if (kind.is_directory())
            files.push_back(fs::path("reports") / kind.path().filename() / lastPathFileName);
    for (const fs::path& file : files) {
        if (!fs::is_regular_file(from / file) || fs::exists(to / file) ||
            !fs::is_directory((to / file).parent_path()))
            continue;
        fs::copy_file(from / file, to / file, error);
        if (error)
            throw UpdateError("nie można przenieść pliku " + (from / file).string() +
                              " do nowej wersji: " + error.message());
    }
}

fs::path replaceInstallation(const Installation& installation, const fs::path& unpacked) {
    const fs::path backup = backupFolder(installation);
    std::error_code error;
    fs::remove_all(backup, error);
    if (exchange(installation.folder, unpacked)) {
        // A crash from here on leaves the new installation in place and the old one in the staging
        // folder, which the next start removes.
        if (::rename(unpacked.c_str(), backup.c_str()) == 0)
            return backup;
        return unpacked;
    }
    if (!exchangeUnsupported())
        throw UpdateError("nie można podmienić folderu " + installation.folder.string() + ": " +
                          systemError());
    if (::rename(installation.folder.c_str(), backup.c_str()) != 0)
        throw UpdateError("nie można przenieść folderu " + installation.folder.string() + ": " +
                          systemError());
    if (::rename(unpacked.c_str(), installation.folder.c_str()) != 0) {
        const std::string reason = systemError();
        ::rename(backup.c_str(), installation.folder.c_str());
        throw UpdateError("nie można przenieść nowej wersji do " + installation.folder.string() + ": " +
                          reason);
    }
    return backup;
}

void restoreInstallation(const Installation& installation, const fs::path& oldTree) {
    std::error_code error;
    if (exchange(installation.folder, oldTree)) {
        fs::remove_all(oldTree, error);
        return;
    }
    const fs::path discarded =
        installation.folder.parent_path() / hiddenName(installation, "update-discarded");
    if (::rename(installation.folder.c_str(), discarded.c_str()) == 0) {
        ::rename(oldTree.c_str(), installation.folder.c_str());
        fs::remove_all(discarded, error);
    }
}

void restartProgram(const fs::path& executable, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    std::vector<std::string> copies =
        arguments.empty() ? std::vector<std::string>{executable.string()} : arguments;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::cout.flush();
    std::fflush(nullptr);
    ::execv(executable.c_str(), argv.data());
    throw UpdateError("nie można uruchomić nowej wersji " + executable.string() + ": " + systemError());
}

} // namespace sonavel
