/*
 * Writes and reads the release secret key file and formats the public key as a setting line.
 * Writing refuses any folder inside a git work tree and any existing file, stores the key as one
 * base64 line and removes a partly written file on failure. Reading demands a file no group or
 * other user can access, checks the decoded length and then proves the key by signing and
 * verifying a fixed probe.
 */
#include "release/release_keys.h"

#include "platform/files.h"
#include "platform/file_descriptor.h"
#include "update/update_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavel {
namespace fs = std::filesystem;
namespace {

// Walks up from the resolved folder looking for a .git entry, file or directory alike; a failed
// resolution gives an empty path and finds nothing, and the root ends the walk as its own parent.
std::optional<fs::path> gitWorkTree(const fs::path& folder) {
    std::error_code error;
    for (fs::path at = fs::weakly_canonical(folder, error); !at.empty(); at = at.parent_path()) {
        if (fs::exists(at / ".git", error))
            return at;
        if (at == at.parent_path())
            break;
    }
    return std::nullopt;
}

} // namespace

void writeSecretKeyFile(const fs::path& file, const SecretKey& key) {
    const fs::path folder = fs::absolute(file).parent_path();
    if (const auto tree = gitWorkTree(folder))
        throw UpdateError("klucz tajny nie może leżeć w repozytorium git (" + tree->string() +
                          "): wybierz plik poza nim");
    // O_EXCL makes creation fail with EEXIST instead of overwriting a key; mode 0600 can only be
    // narrowed by the umask.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw UpdateError("nie można utworzyć pliku klucza " + file.string() + ": " + std::strerror(errno) +
                          (errno == EEXIST ? " (istniejącego klucza nie nadpisuję)" : ""));
    const std::string text = base64Encode(key.bytes()) + "\n";
    int error = writeAll(fd, text);
    // A failed close counts only when writing succeeded, so the first error is reported.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(file.c_str());
        throw UpdateError("nie można zapisać pliku klucza " + file.string() + ": " + std::strerror(error));
    }
}

SecretKey readSecretKeyFile(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        throw UpdateError("nie można odczytać pliku klucza " + file.string() + ": " + std::strerror(errno));
    // Any group or other permission bit, even write or execute alone, rejects the file.
    if ((info.st_mode & 077) != 0)
        throw UpdateError("plik klucza " + file.string() + " mogą czytać inni użytkownicy: ustaw chmod 600");
    std::string text;
    try {
        text = readFileBytes(file);
    } catch (const FileError& error) {
        throw UpdateError(error.what());
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const auto bytes = base64Decode(text);
    SecretKey key;
    if (!bytes || bytes->size() != key.bytes().size())
        throw UpdateError("plik " + file.string() + " nie zawiera klucza tajnego sonavel-release");
    std::copy(bytes->begin(), bytes->end(), key.bytes().begin());
    // The file holds the seed and the public key side by side; a damaged half would sign with
    // signatures that no client accepts.
    constexpr std::string_view probe = "sonavel-release";
    if (!verifySignature(probe, signMessage(probe, key), key.publicKey()))
        throw UpdateError("plik klucza " + file.string() + " jest uszkodzony");
    return key;
}

std::string publicKeySetting(const PublicKey& key) {
    return "PUBLIC_KEY=" + base64Encode(key);
}

} // namespace sonavel
