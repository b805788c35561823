#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sonavel {

// Deployment settings: an environment variable wins; otherwise the first "sonavel.ini" that names
// the key, beside the executable and then in the user's config folder (~/.config/sonavel/).
// The file holds "KEY=value" lines; blank lines and lines starting with '#' or ';' are ignored.
std::optional<std::string> settingValue(const std::string& key);

// The settings files in the order they are consulted.
std::vector<std::filesystem::path> settingsFiles();

// Sonavel's folder in the user's config folder: $XDG_CONFIG_HOME/sonavel, else ~/.config/sonavel;
// empty when neither variable is set.
std::filesystem::path userConfigFolder();

// The text without the blanks, tabs and line ends around it, as setting values are read.
std::string trimmedSetting(const std::string& text);

// The value of `key` in one settings file, if the file names it.
std::optional<std::string> settingInFile(const std::filesystem::path& file, const std::string& key);

} // namespace sonavel
