#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sonavel {

// The text form of the laboratory profile: "[section]" lines open a section, "key = value" lines fill
// it, a line that starts with a blank or a tab continues the value above it on a new line, and whole
// lines starting with '#' or ';' are comments. A section name may repeat (one section per tube or
// instrument). Nothing is interpreted here beyond that shape.

struct IniEntry {
    std::string key;
    std::string value; // continuation lines joined with '\n'
    int line = 0;
};

struct IniSection {
    std::string name;
    int line = 0;
    std::vector<IniEntry> entries;
};

// Parses `text` (UTF-8, any line ends). Throws LabProfileError naming `file` and the line for text
// outside any section, a line that is neither a section, an entry nor a continuation, a key given twice
// in one section, and bytes that are not UTF-8.
std::vector<IniSection> parseProfileIni(std::string_view text, const std::filesystem::path& file);

} // namespace sonavel
