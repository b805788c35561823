#pragma once

// A MariaDB server of the test's own (scripts/local-db in a fresh folder), for tests that kill or
// restart the server: the shared test server must keep running for the other tests.

#include "db/database_settings.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <string>

namespace sonavel::testing {

class PrivateServer {
public:
    PrivateServer();
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    const std::string& url() const { return url_; }
    DatabaseSettings settings() const { return parseDatabaseUrl(url_); }

    void start();
    // A normal shutdown, as when the server is restarted for maintenance.
    void stop();
    // kill -9 of the server process; returns once it is gone.
    void killHard();

private:
    std::string script(const std::string& command);

    // A short name: the server's socket lives in the folder, and socket paths are short.
    test::TempFolder folder_{"db-server"};
    std::string url_;
};

// Points DATABASE_URL elsewhere for one scope.
class UrlOverride {
public:
    explicit UrlOverride(const std::string& url);
    ~UrlOverride();
    UrlOverride(const UrlOverride&) = delete;
    UrlOverride& operator=(const UrlOverride&) = delete;

private:
    std::string saved_;
};

} // namespace sonavel::testing
