/*
 * Checks where settings are read from. A fixture points XDG_CONFIG_HOME at a temporary folder and
 * writes sonavel/sonavel.ini there. The tests then read keys through settingValue and list the
 * files it searches through settingsFiles. SetUp saves the environment variables it changes, and
 * TearDown restores XDG_CONFIG_HOME, and SONAVEL_TEST_SETTING when it had a value.
 */
#include "settings/settings.h"
#include "support/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace sonavel {
namespace {

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder / "sonavel");
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            savedConfigHome = old;
        if (const char* old = std::getenv("SONAVEL_TEST_SETTING"))
            savedSetting = old;
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        // Unsetting the variable makes the first reads come from the file, not from the
        // environment.
        unsetenv("SONAVEL_TEST_SETTING");
    }
    void TearDown() override {
        if (savedConfigHome)
            setenv("XDG_CONFIG_HOME", savedConfigHome->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        if (savedSetting)
            setenv("SONAVEL_TEST_SETTING", savedSetting->c_str(), 1);
    }
    // Writes to the second file settingsFiles lists, the one under the user config folder.
    void writeSettings(const std::string& text) { std::ofstream(folder / "sonavel" / "sonavel.ini") << text; }

    // temp is declared before folder, and members are built in that order, so folder is taken from
    // a folder that already exists.
    const test::TempFolder temp;
    const std::filesystem::path folder = temp.path();
    std::optional<std::string> savedConfigHome;
    std::optional<std::string> savedSetting;
};

TEST_F(SettingsFileTest, UserConfigFileIsReadAndEnvironmentWins) {
    // CRLF line ends, "#" and ";" comment lines, a blank line and spaces around key and value are
    // all skipped or trimmed. Only the first "=" splits, so the value keeps its "x=1".
    writeSettings(
        "# ustawienia\r\n; komentarz\r\n\r\nINNE = 1\r\n SONAVEL_TEST_SETTING = mysql://a:b@c/d?x=1 \r\n");
    EXPECT_EQ(settingValue("SONAVEL_TEST_SETTING"), "mysql://a:b@c/d?x=1");
    EXPECT_EQ(settingValue("INNE"), "1");
    EXPECT_EQ(settingValue("BRAK"), std::nullopt);
    // The same key in the environment wins over the file.
    setenv("SONAVEL_TEST_SETTING", "z-otoczenia", 1);
    EXPECT_EQ(settingValue("SONAVEL_TEST_SETTING"), "z-otoczenia");
}

TEST_F(SettingsFileTest, FilesAreLookedForBesideTheProgramThenInTheUserConfigFolder) {
    const auto files = settingsFiles();
    ASSERT_EQ(files.size(), 2u);
    // The folder of the running program, found through Linux's /proc/self/exe, is searched before
    // the user config folder.
    EXPECT_EQ(files[0], std::filesystem::read_symlink("/proc/self/exe").parent_path() / "sonavel.ini");
    EXPECT_EQ(files[1], folder / "sonavel" / "sonavel.ini");
}

} // namespace
} // namespace sonavel
