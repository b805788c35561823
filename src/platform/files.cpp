/*
 * Reads and writes whole files through the system's file calls and turns every failure into a
 * FileError that names the file and gives the system's reason. Reading goes either through a
 * stream (readFileBytes, which readText and tryReadFile build on) or through a descriptor checked
 * to be a regular file both before and after it is opened (readRegularFile, copyRegularFile).
 * Writing goes to a temporary sibling from temporarySibling. That file is renamed over the target
 * only when every byte was written and the close succeeded. On failure the temporary file is
 * removed and the target is left untouched.
 */
#include "platform/files.h"

#include "platform/file_descriptor.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace sonavel {
namespace fs = std::filesystem;

namespace {

std::string describeErrno(int error) {
    return std::strerror(error);
}

FileDescriptor openFile(const fs::path& path, int flags, mode_t mode = 0) {
    int fd = -1;
    // open is retried when a signal interrupted it. O_CLOEXEC keeps the descriptor out of any
    // program this process starts.
    do
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return FileDescriptor(fd);
}

const char* kindOfFile(mode_t mode) {
    if (S_ISFIFO(mode))
        return "potokiem (FIFO)";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "urządzeniem";
    if (S_ISSOCK(mode))
        return "gniazdem";
    if (S_ISDIR(mode))
        return "folderem";
    return "plikiem specjalnym";
}

void requireRegular(const fs::path& path, const struct stat& status) {
    if (!S_ISREG(status.st_mode))
        throw FileError(path.string() + " nie jest zwykłym plikiem, jest " + kindOfFile(status.st_mode) +
                        "; program czyta tylko zwykłe pliki");
}

// Opens a regular file for reading. What is not one is named before it is opened (a socket cannot
// be), and with O_NONBLOCK a FIFO put in its place meanwhile does not wait for a writer either.
FileDescriptor openRegularFile(const fs::path& path, struct stat& status) {
    // When stat fails, nothing is thrown here; the open below reports the reason instead.
    if (::stat(path.c_str(), &status) == 0)
        requireRegular(path, status);
    FileDescriptor fd = openFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd.get() < 0)
        throw FileError("nie można otworzyć pliku " + path.string() + ": " + describeErrno(errno));
    // fstat checks the file that was actually opened, since the path may have been replaced after
    // the stat.
    if (::fstat(fd.get(), &status) != 0)
        throw FileError("nie można odczytać pliku " + path.string() + ": " + describeErrno(errno));
    requireRegular(path, status);
    return fd;
}

// Reads the open file to its end, handing every piece read to `take`.
template <typename Take> void readPieces(int fd, const fs::path& path, const Take& take) {
    // A 64 KiB buffer on the stack. Each piece is handed on before the next read overwrites it.
    char buffer[1 << 16];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw FileError("nie można odczytać pliku " + path.string() + ": " + describeErrno(errno));
        if (got == 0)
            return;
        take(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
}

void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

[[noreturn]] void cannotWrite(const fs::path& shownAs, const std::string& reason) {
    throw FileError("nie można zapisać pliku " + shownAs.string() + ": " + reason);
}

} // namespace

fs::path temporarySibling(const fs::path& path) {
    // The atomic counter is shared by all threads. The process id separates processes and the
    // counter separates calls within one, so out.txt gives out.txt.tmp-1234-0 and then
    // out.txt.tmp-1234-1.
    static std::atomic<unsigned> counter{0};
    fs::path tmp = path;
    tmp += std::string(temporaryMark) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    return tmp;
}

std::string readFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw FileError("nie można otworzyć pliku " + path.string() + ": " + describeErrno(errno));
    std::error_code ec;
    const bool regular = fs::is_regular_file(path, ec);
    std::string bytes;
    if (regular) {
        bytes.resize(static_cast<std::size_t>(fs::file_size(path, ec)));
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // The read may deliver fewer bytes than the size found, for example when the file shrank
        // in between; gcount trims the string to what arrived.
        bytes.resize(static_cast<std::size_t>(in.gcount()));
    } else {
        // Pipes and the like have no size in advance: read them to their end.
        std::ostringstream buffer;
        buffer << in.rdbuf();
        bytes = std::move(buffer).str();
    }
    // Only bad means a read error. eof and fail are expected at the end of the read and do not
    // count.
    if (in.bad())
        throw FileError("nie można odczytać pliku " + path.string());
    return bytes;
}

std::string readRegularFile(const fs::path& path) {
    struct stat status {};
    const FileDescriptor fd = openRegularFile(path, status);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    readPieces(fd.get(), path, [&](std::string_view piece) { bytes.append(piece); });
    return bytes;
}

std::string readText(const fs::path& path) {
    const std::string bytes = readFileBytes(path);
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Every CR gives one LF and swallows a single LF right after it, so "a\r\nb\rc" becomes
        // "a\nb\nc".
        if (bytes[i] == '\r') {
            text.push_back('\n');
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            text.push_back(bytes[i]);
        }
    }
    return text;
}

std::optional<std::string> tryReadFile(const fs::path& path) {
    std::error_code ec;
    // A missing path, or anything that is not a regular file, gives nothing without being opened.
    if (!fs::is_regular_file(path, ec))
        return std::nullopt;
    try {
        return readFileBytes(path);
    } catch (const FileError&) {
        return std::nullopt;
    }
}

std::string readLastPath(const fs::path& lastPathFile) {
    // The content is taken as it is, without trimming a trailing line end.
    return tryReadFile(lastPathFile).value_or(".");
}

void writeWholeFile(const fs::path& path, std::string_view bytes, const fs::path& shownAs) {
    const fs::path& named = shownAs.empty() ? path : shownAs;
    // The 0666 mode is reduced by the process umask, as for any created file.
    FileDescriptor fd = openFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd.get() < 0)
        cannotWrite(named, describeErrno(errno));
    int error = writeAll(fd.get(), bytes);
    // The close always runs. Its error is kept only when the writing succeeded, so the first
    // failure is the one reported.
    if (const int closing = fd.close(); error == 0)
        error = closing;
    if (error != 0) {
        removeQuietly(path);
        cannotWrite(named, describeErrno(error));
    }
}

void writeFileAtomic(const fs::path& path, std::string_view bytes) {
    const fs::path tmp = temporarySibling(path);
    writeWholeFile(tmp, bytes, path);
    std::error_code ec;
    // A rename within one folder replaces the target in one step, so readers see either the old
    // file or the new one.
    fs::rename(tmp, path, ec);
    if (ec) {
        removeQuietly(tmp);
        cannotWrite(path, ec.message());
    }
}

std::string toPlatformLineEnds(std::string_view text) {
#ifdef _WIN32
    std::string out;
    // The reservation guesses about one line end per 16 characters; the string grows beyond it
    // when needed.
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            out.push_back('\r');
        out.push_back(c);
    }
    return out;
#else
    return std::string(text);
#endif
}

void writeTextAtomic(const fs::path& path, std::string_view text) {
    writeFileAtomic(path, toPlatformLineEnds(text));
}

void copyRegularFile(const fs::path& from, const fs::path& to, const fs::path& shownAs) {
    const fs::path& named = shownAs.empty() ? to : shownAs;
    struct stat status {};
    const FileDescriptor source = openRegularFile(from, status);
    // The copy is created private (0600) and gets the source's bits from fchmod only after all the
    // content is in.
    FileDescriptor target = openFile(to, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (target.get() < 0)
        cannotWrite(named, describeErrno(errno));
    // Whatever fails below, no partial copy stays behind.
    struct Partial {
        const fs::path& path;
        bool done = false;
        // A local destructor, so it runs on every way out of the function, including throws from
        // readPieces and cannotWrite.
        ~Partial() {
            if (!done)
                removeQuietly(path);
        }
    } partial{to};
    readPieces(source.get(), from, [&](std::string_view piece) {
        if (const int error = writeAll(target.get(), piece))
            cannotWrite(named, describeErrno(error));
    });
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits of st_mode.
    if (::fchmod(target.get(), status.st_mode & 07777) != 0)
        cannotWrite(named, describeErrno(errno));
    // The close is checked because some write errors surface only at this point.
    if (const int error = target.close())
        cannotWrite(named, describeErrno(error));
    // Set only after a clean close, so that the copy is kept.
    partial.done = true;
}

void copyFileReplacing(const fs::path& from, const fs::path& to) {
    const fs::path tmp = temporarySibling(to);
    copyRegularFile(from, tmp, to);
    std::error_code ec;
    fs::rename(tmp, to, ec);
    if (ec) {
        removeQuietly(tmp);
        cannotWrite(to, ec.message());
    }
}

void enterResourceFolder(const std::string& path) {
    if (path.empty())
        return;
    std::error_code ec;
    fs::current_path(path, ec);
    if (ec)
        throw FileError("nie można przejść do folderu zasobów " + path + ": " + ec.message());
}

} // namespace sonavel
