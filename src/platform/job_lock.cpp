/*
 * Takes an exclusive, non-blocking flock on the lock file of a job folder and keeps the descriptor
 * for the lifetime of the JobLock. Closing the descriptor, in the destructor or in a move
 * assignment, releases the lock. The folder is made absolute and lexically normal first, so paths
 * written in different ways lead to the same lock file. Each failure closes whatever was opened
 * and throws StageError with the reason.
 */
#include "platform/job_lock.h"

#include "platform/stage_end.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace sonavel {
namespace fs = std::filesystem;

JobLock::JobLock(const fs::path& jobFolder) : folder_(fs::absolute(jobFolder).lexically_normal()) {
    const fs::path file = folder_ / jobLockFileName;
    // Close-on-exec: an engine run started meanwhile must not inherit the lock and outlive us with it.
    do
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    while (fd_ < 0 && errno == EINTR);
    // ENOENT or ENOTDIR means the folder itself is missing or is not a folder, since O_CREAT
    // creates only the file.
    if (fd_ < 0 && (errno == ENOENT || errno == ENOTDIR))
        throw StageError("nie ma folderu " + folder_.string() + " (nie istnieje albo nie jest folderem)");
    if (fd_ < 0)
        throw StageError("nie można założyć blokady zlecenia (plik " + file.string() +
                         "): " + std::strerror(errno));
    int result = 0;
    do
        result = ::flock(fd_, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return;
    // errno is saved before close, which may change it.
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    // EWOULDBLOCK means another open file description holds the lock, in this process or in
    // another one.
    if (error == EWOULDBLOCK)
        throw StageError("nad zleceniem w folderze " + folder_.string() +
                         " pracuje już inny etap (w innym oknie lub procesie programu); ten etap niczego "
                         "nie zmienił. Poczekaj, aż tamten się zakończy, i uruchom ten etap ponownie.");
    throw StageError("nie można założyć blokady zlecenia (plik " + file.string() +
                     "): " + std::strerror(error));
}

JobLock::~JobLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

JobLock::JobLock(JobLock&& other) noexcept
    : folder_(std::move(other.folder_)), fd_(std::exchange(other.fd_, -1)) {}

JobLock& JobLock::operator=(JobLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        folder_ = std::move(other.folder_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

fs::path jobFolderOf(const fs::path& reportFolder) {
    fs::path folder = fs::absolute(reportFolder).lexically_normal();
    // A path ending in a separator has an empty file name. "/a/job/raport/" first becomes
    // "/a/job/raport" and then its parent, "/a/job".
    if (!folder.has_filename())
        folder = folder.parent_path();
    return folder.parent_path();
}

} // namespace sonavel
