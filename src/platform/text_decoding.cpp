/*
 * Turns instrument text files into UTF-8 with LF line ends. detectTextEncoding picks an encoding
 * from byte-order marks or, failing those, a full UTF-8 validation. decodeText strips the matching
 * mark, converts the bytes through iconv and rejects results that hold control characters.
 * readInstrumentText chains these steps and normalises line ends, throwing FileError naming the
 * file and the encoding it tried. asciiLower and trimBlanks are small byte-level helpers that
 * ignore the locale.
 */
#include "platform/text_decoding.h"

#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <memory>

namespace sonavel {
namespace {

// The byte-order marks as raw bytes, matched by prefix only.
constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view utf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view utf16BigEndianMark = "\xFE\xFF";

struct IconvCloser {
    void operator()(void* descriptor) const { ::iconv_close(static_cast<iconv_t>(descriptor)); }
};

// The whole input converted to UTF-8 by the C library's converter; nothing at the first sequence
// that is invalid or cut off in `from`.
std::optional<std::string> toUtf8(std::string_view bytes, const char* from) {
    // The converter is opened anew for each call and closed by the unique_ptr on every exit path,
    // including the early nullopt.
    const iconv_t opened = ::iconv_open("UTF-8", from);
    if (opened == reinterpret_cast<iconv_t>(-1))
        throw FileError(std::string("brak konwertera znaków z kodowania ") + from);
    const std::unique_ptr<void, IconvCloser> descriptor(opened);

    // iconv takes non-const input pointers, so the bytes are copied.
    std::string input(bytes);
    char* in = input.data();
    std::size_t inLeft = input.size();
    // Every input byte gives at most three UTF-8 bytes (a UTF-16 unit of two bytes at most three).
    std::string output(input.size() * 3 + 4, '\0');
    char* out = output.data();
    std::size_t outLeft = output.size();
    // A single call converts everything. inLeft != 0 catches input that stops partway, such as an
    // odd trailing byte in UTF-16.
    if (::iconv(opened, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
        return std::nullopt;
    // Only the bytes iconv actually wrote are kept.
    output.resize(output.size() - outLeft);
    return output;
}

// Text files hold no C0 control characters besides tab, line feed, vertical tab, form feed and
// carriage return; a NUL in particular marks a binary file or UTF-16 without its mark.
bool looksLikeText(std::string_view utf8) {
    return std::none_of(utf8.begin(), utf8.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes 0x09 to 0x0D pass, while 0x00 or 0x1B reject the text. UTF-8 multibyte sequences
        // use bytes of 0x80 and above, so they never trip this test.
        return byte < 0x20 && (byte < '\t' || byte > '\r');
    });
}

const char* converterName(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return "UTF-8";
    case TextEncoding::Utf16LittleEndian:
        return "UTF-16LE";
    case TextEncoding::Utf16BigEndian:
        return "UTF-16BE";
    case TextEncoding::Windows1250:
        break;
    }
    // Windows1250 and any value the switch does not name both reach this return.
    return "WINDOWS-1250";
}

std::string_view withoutMark(std::string_view bytes, TextEncoding encoding) {
    const std::string_view mark = encoding == TextEncoding::Utf8                ? utf8Mark
                                  : encoding == TextEncoding::Utf16LittleEndian ? utf16LittleEndianMark
                                  : encoding == TextEncoding::Utf16BigEndian    ? utf16BigEndianMark
                                                                                : std::string_view();
    // Windows-1250 has no mark, and text without a mark is passed through unchanged.
    if (!mark.empty() && bytes.starts_with(mark))
        bytes.remove_prefix(mark.size());
    return bytes;
}

std::string_view encodingName(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return "UTF-8";
    case TextEncoding::Utf16LittleEndian:
        return "UTF-16 LE";
    case TextEncoding::Utf16BigEndian:
        return "UTF-16 BE";
    case TextEncoding::Windows1250:
        break;
    }
    return "Windows-1250";
}

} // namespace

TextEncoding detectTextEncoding(std::string_view bytes) {
    // The UTF-16 marks are tested first; otherwise the whole input is converted as UTF-8, so plain
    // ASCII counts as UTF-8. Windows-1250 is the fallback for anything else, including invalid
    // UTF-8.
    if (bytes.starts_with(utf16LittleEndianMark))
        return TextEncoding::Utf16LittleEndian;
    if (bytes.starts_with(utf16BigEndianMark))
        return TextEncoding::Utf16BigEndian;
    if (bytes.starts_with(utf8Mark) || toUtf8(bytes, "UTF-8"))
        return TextEncoding::Utf8;
    return TextEncoding::Windows1250;
}

std::optional<std::string> decodeText(std::string_view bytes, TextEncoding encoding) {
    auto text = toUtf8(withoutMark(bytes, encoding), converterName(encoding));
    // A file whose encoding was detected can still be refused here, e.g. a NUL in a file taken as
    // Windows-1250.
    if (!text || !looksLikeText(*text))
        return std::nullopt;
    return text;
}

std::string asciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // A text made only of blanks gives an empty view.
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string normaliseLineEnds(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    // Example: "a\r\nb\rc" becomes "a\nb\nc"; a CR LF pair counts as one line end.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            result.push_back(text[i]);
            continue;
        }
        result.push_back('\n');
        if (i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
    }
    return result;
}

// Errors from reading or decoding all end as FileError naming the file. A decode failure also
// names the encoding that was tried.
std::string readInstrumentText(const std::filesystem::path& path) {
    const std::string bytes = readRegularFile(path);
    const TextEncoding encoding = detectTextEncoding(bytes);
    const auto text = decodeText(bytes, encoding);
    if (!text)
        throw FileError("plik " + path.string() + " nie jest plikiem tekstowym (nie można go odczytać jako " +
                        std::string(encodingName(encoding)) + ")");
    return normaliseLineEnds(*text);
}

} // namespace sonavel
