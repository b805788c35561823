#pragma once

#include <string>

namespace sonavel {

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
