/*
 * Turns a laboratory profile's INI-shaped text into sections of key/value entries, and stops with
 * a LabProfileError naming the file and line at the first line it cannot accept. parseProfileIni
 * strips a UTF-8 byte order mark and checks the whole text as UTF-8 before reading any line. It
 * then walks the text line by line, keeping a pointer to the last entry so that indented lines
 * extend its value. trimmed, fail, firstBadUtf8Line and isKeyCharacter are its helpers.
 */
#include "core/lab_profile_ini.h"

#include "core/lab_profile.h"

#include <algorithm>

namespace sonavel {
namespace {

// Text made only of blanks and tabs gives an empty view; otherwise the span from the first to the
// last non-blank, so "  a b\t" gives "a b".
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Always throws, so a call ends its branch; the message carries the path and the 1-based line
// number.
[[noreturn]] void fail(const std::filesystem::path& file, int line, const std::string& what) {
    throw LabProfileError("profil laboratorium, plik " + file.string() + ", wiersz " + std::to_string(line) +
                          ": " + what);
}

// The line of the first byte that does not belong to a UTF-8 character, or 0. A file saved in a
// Windows code page would otherwise reach the reports as broken letters.
int firstBadUtf8Line(std::string_view text) {
    int line = 1;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        // The lead byte sets the sequence length; a lone continuation byte (0x80–0xBF), 0xC0, 0xC1
        // and 0xF5 or above leave length 0 and are reported.
        if (byte < 0x80)
            length = 1;
        else if (byte >= 0xC2 && byte <= 0xDF)
            length = 2;
        else if (byte >= 0xE0 && byte <= 0xEF)
            length = 3;
        else if (byte >= 0xF0 && byte <= 0xF4)
            length = 4;
        // A sequence cut off by the end of the text counts as bad on the line it started on.
        if (length == 0 || i + length > text.size())
            return line;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return line;
        if (byte == '\n')
            ++line;
        i += length;
    }
    return 0;
}

bool isKeyCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

} // namespace

std::vector<IniSection> parseProfileIni(std::string_view text, const std::filesystem::path& file) {
    // Drops a UTF-8 byte order mark so it is neither checked nor read as part of the first line.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    if (const int bad = firstBadUtf8Line(text))
        fail(file, bad, "tekst nie jest zapisany w kodowaniu UTF-8 (zapisz plik jako UTF-8)");

    std::vector<IniSection> sections;
    // Points into the current section's entries vector, so every path that appends to a vector
    // either resets it to null or re-points it at the new back.
    IniEntry* open = nullptr; // the entry that a continuation line extends
    int number = 0;
    std::size_t at = 0;
    // "<=" lets a last line with no line end be read; a text ending in a line end yields one more
    // empty line, which only clears open.
    while (at <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view raw = text.substr(at, end - at);
        at = end + (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n'
                        ? 2
                        : 1);
        ++number;

        const std::string_view content = trimmed(raw);
        // A blank line ends continuation, so an indented line after it fails instead of joining
        // the value above.
        if (content.empty()) {
            open = nullptr;
            continue;
        }
        // Comments are tested on trimmed text, so an indented '#' line is a comment, not a
        // continuation, and does not close open.
        if (content.front() == '#' || content.front() == ';')
            continue;
        // Tested before '[' and '=', so an indented "a = b" becomes part of the value above rather
        // than a new entry.
        if (raw.front() == ' ' || raw.front() == '\t') {
            if (open == nullptr)
                fail(file, number,
                     "wiersz zaczyna się od odstępu, a nie ma nad nim wartości, którą by ciągnął");
            open->value += '\n';
            open->value += content;
            continue;
        }
        if (content.front() == '[') {
            if (content.back() != ']')
                fail(file, number, "nagłówek sekcji musi mieć postać [nazwa]");
            // The name inside the brackets is trimmed, so "[ tube ]" gives "tube"; a repeated name
            // opens a separate section.
            sections.push_back({std::string(trimmed(content.substr(1, content.size() - 2))), number, {}});
            open = nullptr;
            continue;
        }
        const auto equals = content.find('=');
        if (equals == std::string_view::npos)
            fail(file, number,
                 "oczekiwano wiersza w postaci klucz = wartość, a jest \"" + std::string(content) + "\"");
        // The key ends at the first '=', so a value may hold '=': "a = b=c" gives key "a" and
        // value "b=c".
        const std::string key(trimmed(content.substr(0, equals)));
        if (key.empty() || !std::all_of(key.begin(), key.end(), isKeyCharacter))
            fail(file, number, "nieprawidłowa nazwa klucza \"" + key + "\"");
        if (sections.empty())
            fail(file, number, "klucz \"" + key + "\" stoi przed pierwszą sekcją [nazwa]");
        auto& entries = sections.back().entries;
        // Duplicates are looked for only within the current section.
        if (std::any_of(entries.begin(), entries.end(), [&](const IniEntry& e) { return e.key == key; }))
            fail(file, number,
                 "klucz \"" + key + "\" podano drugi raz w sekcji [" + sections.back().name + "]");
        entries.push_back({key, std::string(trimmed(content.substr(equals + 1))), number});
        open = &entries.back();
    }
    return sections;
}

} // namespace sonavel
