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

// The whole file as text with CR LF and lone CR turned into LF; throws FileError naming the file.
std::string readText(const std::filesystem::path& path);

// The whole file as it is, or nothing when it cannot be opened or read (lastPath.txt).
std::optional<std::string> tryReadFile(const std::filesystem::path& path);

// The start folder kept in a kind's lastPath.txt: the file's whole content, "." when unreadable.
std::string readLastPath(const std::filesystem::path& lastPathFile);
// The file of a kind's resource folder that holds the last folder the operator chose.
inline constexpr const char* lastPathFileName = "lastPath.txt";

// Writes the bytes to a temporary file in the same folder and renames it over `path`, so that
// readers and concurrent writers only ever see a whole file.
void writeFileAtomic(const std::filesystem::path& path, std::string_view bytes);

// Text with LF line feeds written with the platform's line end (CR LF on Windows).
void writeTextAtomic(const std::filesystem::path& path, std::string_view text);
std::string toPlatformLineEnds(std::string_view text);

// Makes the kind's resource folder the working folder, where its lastPath.txt and templates are
// found; empty text leaves the working folder as it is.
void enterResourceFolder(const std::string& path);

// Copies contents and permission bits, replacing an existing file, atomically.
void copyFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace sonavel
