/*
 * Checks that clientConfig reads the update settings from sonavel.ini under XDG_CONFIG_HOME, and
 * that an environment variable overrides the file's value. The test clears the four variables it
 * touches and points XDG_CONFIG_HOME at a temporary folder. At the end it restores the saved
 * values, so later tests see the environment they started with.
 */
#include "support/temp_folder.h"
#include "support/update_support.h"
#include "update/client_config.h"

#include <gtest/gtest.h>

namespace sonavel {
namespace {

// The deployment's update settings come from the same sonavel.ini as DATABASE_URL.
TEST(ClientConfigSettings, ReadFromTheSettingsFileWithTheEnvironmentWinning) {
    test::TempFolder folder;
    // saved keeps each variable's prior value, or nullopt when it was unset, so the loop at the
    // end can put back exactly what was there.
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* name : {"XDG_CONFIG_HOME", "COMPANY_NAME", "UPDATE_URLS", "PUBLIC_KEY"}) {
        const char* value = std::getenv(name);
        saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
        unsetenv(name);
    }
    setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);

    // With no sonavel.ini yet, UPDATE_URLS comes back as an empty list rather than an error.
    EXPECT_EQ(clientConfig().UPDATE_URLS, std::vector<std::string>{});
    // The file uses CRLF line ends, a comment line, spaces around '=' and two URLs separated by
    // two spaces, so the reader has to trim values and split the list on whitespace.
    testing_update::writeFile(folder.path() / "sonavel" / "sonavel.ini",
                              "# aktualizacje\r\nCOMPANY_NAME = Laboratorium Akustyki Sp. z o.o.\r\n"
                              "UPDATE_URLS = https://lab.example/sonavel/  file:///mnt/wydania/sonavel\r\n"
                              "PUBLIC_KEY=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\n");
    ClientConfig config = clientConfig();
    EXPECT_EQ(config.APP_NAME, "Sonavel");
    EXPECT_EQ(config.COMPANY_NAME, "Laboratorium Akustyki Sp. z o.o.");
    EXPECT_EQ(config.UPDATE_URLS,
              (std::vector<std::string>{"https://lab.example/sonavel/", "file:///mnt/wydania/sonavel"}));
    EXPECT_EQ(config.PUBLIC_KEY, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    // MAX_DOWNLOAD_RETRIES is not in the file, so 3 is the value it takes when unset.
    EXPECT_EQ(config.MAX_DOWNLOAD_RETRIES, 3);

    // Set after the file exists, UPDATE_URLS from the environment replaces the file's whole list
    // rather than adding to it.
    setenv("UPDATE_URLS", "http://127.0.0.1:8000/", 1);
    EXPECT_EQ(clientConfig().UPDATE_URLS, std::vector<std::string>{"http://127.0.0.1:8000/"});

    // Restores each variable to its saved value, or unsets it if it was absent before the test.
    for (const auto& [name, value] : saved) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

} // namespace
} // namespace sonavel
