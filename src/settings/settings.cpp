/*
 * Finds a deployment setting by key. A non-empty environment variable of the same name wins;
 * otherwise each settings file is read in turn, the one beside the application folder and then the
 * one in the user's config folder. In each file, lines are scanned in order, skipping blank lines
 * and lines starting with '#' or ';'. The first line whose trimmed text before '=' equals the key
 * gives the trimmed text after it.
 */
#include "settings/settings.h"

#include "platform/application_folder.h"
#include "platform/text_decoding.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace sonavel {

std::string trimmedSetting(const std::string& text) {
    return std::string(trimBlanks(text));
}

// A variable that is set but empty counts as unset, so an empty XDG_CONFIG_HOME falls through to
// HOME. When both are missing or empty, the empty path returned here is skipped by settingsFiles.
std::filesystem::path userConfigFolder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "sonavel";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".config" / "sonavel";
    return {};
}

std::vector<std::filesystem::path> settingsFiles() {
    std::vector<std::filesystem::path> files;
    if (const auto folder = applicationFolder(); !folder.empty())
        files.push_back(folder / "sonavel.ini");
    if (const auto folder = userConfigFolder(); !folder.empty())
        files.push_back(folder / "sonavel.ini");
    return files;
}

// A file that cannot be opened reads as having no lines, so it yields nullopt. Lines without '='
// are ignored, and the first matching line wins. The split is at the first '=', so "A=b=c" gives
// "b=c" for A, and "A=" gives an empty value.
std::optional<std::string> settingInFile(const std::filesystem::path& file, const std::string& key) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const std::string content = trimmedSetting(line);
        if (content.empty() || content.front() == '#' || content.front() == ';')
            continue;
        const auto equals = content.find('=');
        if (equals != std::string::npos && trimmedSetting(content.substr(0, equals)) == key)
            return trimmedSetting(content.substr(equals + 1));
    }
    return std::nullopt;
}

// An empty environment variable does not count, so the files are consulted instead.
std::optional<std::string> settingValue(const std::string& key) {
    if (const char* value = std::getenv(key.c_str()); value && *value)
        return std::string(value);
    for (const auto& file : settingsFiles())
        if (auto value = settingInFile(file, key))
            return value;
    return std::nullopt;
}

} // namespace sonavel
