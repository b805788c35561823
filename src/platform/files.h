#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sonavel {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole file as bytes; throws FileError naming the file.
std::string readFileBytes(const std::filesystem::path& path);

// The whole content of a regular file. Anything else at the path (a FIFO, a device, a socket, a
// folder) is refused at once with a FileError naming it: reading one may wait for ever or never end.
std::string readRegularFile(const std::filesystem::path& path);

// The whole file as text with CR LF and lone CR turned into LF; throws FileError naming the file.
std::string readText(const std::filesystem::path& path);

// The whole file as it is, or nothing when it cannot be opened or read (lastPath.txt).
std::optional<std::string> tryReadFile(const std::filesystem::path& path);

// The start folder kept in a kind's lastPath.txt: the file's whole content, "." when unreadable.
std::string readLastPath(const std::filesystem::path& lastPathFile);
// The file of a kind's resource folder that holds the last folder the operator chose.
inline constexpr const char* lastPathFileName = "lastPath.txt";

// Writes the bytes to a temporary file in the same folder and renames it over `path`, so that
// readers and concurrent writers only ever see a whole file. A FileError names the file and the
// system's reason (a full disk, a missing right); the temporary file is removed then.
void writeFileAtomic(const std::filesystem::path& path, std::string_view bytes);

// Writes the bytes into `path` (created or emptied) in place; the FileError names `shownAs` when given
// and the system's reason. A partly written file is removed.
void writeWholeFile(const std::filesystem::path& path, std::string_view bytes,
                    const std::filesystem::path& shownAs = {});

// A fresh name beside `path` for a file that is renamed over it once written: the name, ".tmp-",
// the process id and a counter. A name of this form is never one the program means to keep.
std::filesystem::path temporarySibling(const std::filesystem::path& path);
inline constexpr std::string_view temporaryMark = ".tmp-";

// Text with LF line feeds written with the platform's line end (CR LF on Windows).
void writeTextAtomic(const std::filesystem::path& path, std::string_view text);
std::string toPlatformLineEnds(std::string_view text);

// Makes the kind's resource folder the working folder, where its lastPath.txt and templates are
// found; empty text leaves the working folder as it is.
void enterResourceFolder(const std::string& path);

// Copies contents and permission bits, replacing an existing file, atomically. Only a regular file is
// copied; a FileError names the file that could not be read or written and the system's reason.
void copyFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// The copy itself, into `to` (created or emptied) with the contents and permission bits of the
// regular file `from`. Throws FileError as copyFileReplacing, naming the target `shownAs` when given
// (the place a temporary file is meant for); a partly written `to` is removed.
void copyRegularFile(const std::filesystem::path& from, const std::filesystem::path& to,
                     const std::filesystem::path& shownAs = {});

} // namespace sonavel
