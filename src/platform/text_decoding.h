#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sonavel {

// The encodings that instrument text files come in. The laboratory's measuring PCs run Windows with
// a Polish locale: the climate logger writes Windows-1250 or UTF-16 with a byte-order mark, other
// programs UTF-8 with or without one.
enum class TextEncoding { Utf8, Utf16LittleEndian, Utf16BigEndian, Windows1250 };

// Decided by content: a UTF-16 byte-order mark gives UTF-16, a UTF-8 one or valid UTF-8 gives
// UTF-8, anything else Windows-1250.
TextEncoding detectTextEncoding(std::string_view bytes);

// The bytes as UTF-8 text, without a leading byte-order mark; nothing when they are not text in
// that encoding (an invalid sequence, or a control character that no text file holds, e.g. NUL).
std::optional<std::string> decodeText(std::string_view bytes, TextEncoding encoding);

// CR LF and a lone CR become LF.
std::string normaliseLineEnds(std::string_view text);

// The ASCII capitals in lower case and every other byte as it is, whatever the process's locale (the
// stages run under a Polish one): for names and keywords compared without case, where a UTF-8 letter
// such as "Ł" must stay whole.
std::string asciiLower(std::string_view text);

// The text without the blanks, tabs and line ends around it.
std::string_view trimBlanks(std::string_view text);

// The whole file as UTF-8 text with LF line feeds, its encoding decided by content. Throws
// FileError naming the file when it cannot be read, is not a regular file (an instrument never
// writes a FIFO or a device, and reading one could wait for ever) or is not text.
std::string readInstrumentText(const std::filesystem::path& path);

} // namespace sonavel
