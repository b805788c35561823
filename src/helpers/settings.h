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

// The value of `key` in one settings file, if the file names it.
std::optional<std::string> settingInFile(const std::filesystem::path& file, const std::string& key);

// Where the results database is and how to log in to it.
struct DatabaseSettings {
    std::string user;
    std::string password;
    std::string host;
    unsigned port = 3306;
    std::string database;

    // "mysql://user:***@host:port/database": safe to show in any message.
    std::string maskedUrl() const;
};

// Parses "mysql://user:password@host:port/database?charset=utf8mb4" (also "mysql+<driver>://"),
// percent-decoding each part. Throws DatabaseError that says how the URL should look; the message
// never contains the password.
DatabaseSettings parseDatabaseUrl(const std::string& url);

// DATABASE_URL from the environment or the settings file, parsed; throws DatabaseError when unset.
DatabaseSettings databaseSettings();

} // namespace sonavel
