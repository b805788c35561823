/*
 * Keeps, per key, the highest accepted metadata version in one JSON object file whose values are
 * all unsigned integers. Each query and each record rereads the whole file through readState,
 * which refuses with an UpdateError any link, any non-regular file and anything but such an
 * object. A record writes the whole object again through a temporary file and a rename. Nothing is
 * cached between calls, so each call sees what another process last wrote.
 */
#include "update/metadata_state.h"

#include "platform/file_descriptor.h"
#include "update/update_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <sys/stat.h>

namespace sonavel {
namespace fs = std::filesystem;
namespace {

// Why the state file cannot serve, for a message that tells the operator what to do about it.
[[noreturn]] void stateFailure(const fs::path& file, const std::string& what) {
    throw UpdateError("Nie można sprawdzić aktualizacji: plik stanu aktualizacji " + file.string() + ": " +
                      what +
                      " (pamięta najwyższą przyjętą wersję metadanych, żeby nikt nie podsunął starszych)");
}

// Callers pass errno straight from the failing call, before anything else can change it; its text
// joins the message.
[[noreturn]] void systemFailure(const fs::path& file, const std::string& action, int error) {
    stateFailure(file, "nie można go " + action + ": " + std::strerror(error));
}

bool isLink(const fs::path& file) {
    struct stat info {};
    return ::lstat(file.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The file's bytes; none when it does not exist yet. Links are never followed: whoever could plant
// one could point it at a file that says what they like.
std::optional<std::string> readStateBytes(const fs::path& file) {
    // O_NONBLOCK keeps open from waiting on a FIFO planted at this name, which fstat below then
    // refuses as not a regular file. O_NOFOLLOW makes a link at the last component fail with
    // ELOOP.
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        const int error = errno;
        if (error == ENOENT)
            return std::nullopt;
        // ELOOP also has other causes, such as a loop among the folders on the way; lstat picks
        // out a link at the name itself, and only that case gets the advice to delete it.
        if (error == ELOOP && isLink(file))
            stateFailure(file, "jest dowiązaniem symbolicznym, a za nim nie podążam; usuń je");
        systemFailure(file, "odczytać", error);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        systemFailure(file, "odczytać", errno);
    if (!S_ISREG(info.st_mode))
        stateFailure(file, "nie jest zwykłym plikiem; usuń go");
    std::string bytes;
    char buffer[4096];
    // Reads to end of file in 4096-byte pieces and retries any read that a signal interrupted.
    while (true) {
        const ssize_t read = ::read(fd.get(), buffer, sizeof buffer);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            systemFailure(file, "odczytać", errno);
        if (read == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(read));
    }
}

nlohmann::json readState(const fs::path& file) {
    const auto bytes = readStateBytes(file);
    if (!bytes)
        return nlohmann::json::object();
    // Parsing without exceptions turns bad JSON into a discarded value, which is not an object and
    // so meets the same refusal as a wrong shape.
    nlohmann::json state = nlohmann::json::parse(*bytes, nullptr, false);
    // Every value must be an unsigned integer because the getters read it as uint64_t. {"k": 7}
    // passes; {"k": -1} and {"k": "7"} are refused.
    const bool valid = state.is_object() &&
                       std::all_of(state.begin(), state.end(),
                                   [](const nlohmann::json& value) { return value.is_number_unsigned(); });
    if (!valid)
        stateFailure(file, "jest uszkodzony; usuń go, jeśli wiesz, skąd się to wzięło");
    return state;
}

// A fresh file beside the state file (mkstemp creates it exclusively, so no planted name is
// followed), then renamed over it: readers see the old versions or the new ones, never a part.
void writeState(const fs::path& file, const std::string& bytes) {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error)
        stateFailure(file, "nie można utworzyć jego folderu: " + error.message());
    // mkostemp replaces the six X in place, so temporary ends up naming the created file for both
    // the rename and the cleanup.
    std::string temporary = file.string() + ".XXXXXX";
    const FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd)
        systemFailure(file, "zapisać", errno);
    // Any failure after the file exists deletes the temporary. The state file is untouched until
    // the rename succeeds, so it still holds the previous versions.
    try {
        if (const int error = writeAll(fd.get(), bytes); error != 0)
            systemFailure(file, "zapisać", error);
        // fsync comes before the rename, so a crash after it cannot leave the name on a file whose
        // bytes never reached the disk.
        if (::fsync(fd.get()) != 0)
            systemFailure(file, "zapisać", errno);
        if (::rename(temporary.c_str(), file.c_str()) != 0)
            systemFailure(file, "zapisać", errno);
    } catch (const UpdateError&) {
        ::unlink(temporary.c_str());
        throw;
    }
}

} // namespace

MetadataState::MetadataState(fs::path file) : file_(std::move(file)) {
    if (file_.empty())
        throw UpdateError(
            "Nie można sprawdzić aktualizacji: nie ma gdzie zapisać jej stanu (najwyższej "
            "przyjętej wersji metadanych, która chroni przed podsunięciem starszych): ustaw HOME "
            "lub XDG_STATE_HOME");
}

// A key never recorded reads as 0.
std::uint64_t MetadataState::highestAccepted(const std::string& key) const {
    const nlohmann::json state = readState(file_);
    const auto found = state.find(key);
    return found != state.end() ? found->get<std::uint64_t>() : 0;
}

void MetadataState::recordAccepted(const std::string& key, std::uint64_t version) const {
    nlohmann::json state = readState(file_);
    const auto found = state.find(key);
    // An equal or higher kept version means nothing is written. With 5 kept, recording 3 or 5
    // returns here, while recording 7 rewrites the file with 7; other keys are written back as
    // read.
    if (found != state.end() && found->get<std::uint64_t>() >= version)
        return;
    state[key] = version;
    writeState(file_, state.dump(2) + "\n");
}

fs::path defaultMetadataStateFile() {
    fs::path folder;
    // An unset or empty variable counts as unknown. With neither known, the empty path makes the
    // MetadataState constructor throw.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        folder = state;
    else if (const char* home = std::getenv("HOME"); home && *home)
        folder = fs::path(home) / ".local" / "state";
    else
        return {};
    return folder / "sonavel" / "update-state.json";
}

} // namespace sonavel
