#pragma once

// The one temporary folder of the tests: a fresh folder per instance, gone with everything in it when
// the instance is.

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace sonavel::test {

class TempFolder {
public:
    // Named after the running test, so that a folder a killed run left behind says whose it was.
    TempFolder() : TempFolder(runningTestName()) {}

    // mkdtemp makes the name unique, also between test programs and instances that run at once.
    explicit TempFolder(std::string_view label) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("sonavel-" + readable(label) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        path_ = pattern;
    }

    // Never throws: a destructor may run while a failed assertion unwinds.
    ~TempFolder() {
        std::error_code failed;
        std::filesystem::remove_all(path_, failed);
        if (failed) {
            // A test may have taken the write permission from a folder to see a write fail.
            allowRemoval();
            std::filesystem::remove_all(path_, failed);
        }
    }

    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes `bytes` to the file below this folder, creating the folders on the way; returns its path.
    std::filesystem::path write(const std::filesystem::path& relative, std::string_view bytes) const {
        const std::filesystem::path file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + file.string());
        return file;
    }

private:
    static std::string runningTestName() {
        const auto* unit = ::testing::UnitTest::GetInstance();
        if (const auto* test = unit->current_test_info())
            return std::string(test->test_suite_name()) + "-" + test->name();
        if (const auto* suite = unit->current_test_suite())
            return suite->name();
        return "test";
    }

    // Parameterised tests carry '/' in their names; long names would crowd out socket paths.
    static std::string readable(std::string_view label) {
        constexpr std::size_t longest = 80;
        std::string name(label.substr(0, longest));
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
                c = '-';
        return name;
    }

    void allowRemoval() const noexcept {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        for (auto it = std::filesystem::recursive_directory_iterator(
                 path_, std::filesystem::directory_options::skip_permission_denied, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (ignored)
                break;
            if (!it->is_symlink(ignored) && it->is_directory(ignored))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        }
    }

    std::filesystem::path path_;
};

} // namespace sonavel::test
