#include "support/test_server.h"

#include <stdexcept>

namespace sonavel::test {

DatabaseSettings testServerSettings() {
    const DatabaseSettings settings = databaseSettings();
    if (settings.host != "127.0.0.1" && settings.host != "localhost" && settings.host != "::1")
        throw std::runtime_error("the database tests empty tables: run them only against a private server on "
                                 "this machine (scripts/test), not " +
                                 settings.maskedUrl());
    return settings;
}

} // namespace sonavel::test
