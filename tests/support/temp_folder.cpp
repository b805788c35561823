/*
 * Makes a temporary folder with a unique name per instance, named after a label or the running
 * GoogleTest test, and removes it with everything in it on destruction. write puts files below it
 * and creates the parent folders. If removal fails, the destructor gives the owner full rights on
 * the folder and every folder below it, then tries once more.
 */
#include "support/temp_folder.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <system_error>

namespace sonavel::test {
namespace {

std::string runningTestName() {
    // Inside a test the name is "suite-test"; outside one, such as in a suite's set-up, only the
    // suite; otherwise "test".
    const auto* unit = ::testing::UnitTest::GetInstance();
    if (const auto* test = unit->current_test_info())
        return std::string(test->test_suite_name()) + "-" + test->name();
    if (const auto* suite = unit->current_test_suite())
        return suite->name();
    return "test";
}

// Parameterised tests carry '/' in their names; long names would crowd out socket paths.
std::string readable(std::string_view label) {
    // Labels are cut to 80 characters, and each character other than a letter, digit, '-' or '_'
    // becomes '-'. For example, "Suite/Case.Name/0" turns into "Suite-Case-Name-0".
    constexpr std::size_t longest = 80;
    std::string name(label.substr(0, longest));
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            c = '-';
    return name;
}

} // namespace

TempFolder::TempFolder() : TempFolder(runningTestName()) {}

TempFolder::TempFolder(std::string_view label) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("sonavel-" + readable(label) + "-XXXXXX")).string();
    // mkdtemp fills in the XXXXXX in place, so pattern then holds the created folder's path.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code failed;
    // The error_code overloads report failure instead of throwing, which keeps the destructor from
    // throwing.
    std::filesystem::remove_all(path_, failed);
    if (failed) {
        // A test may have taken the write permission from a folder to see a write fail.
        allowRemoval();
        std::filesystem::remove_all(path_, failed);
    }
}

std::filesystem::path TempFolder::write(const std::filesystem::path& relative, std::string_view bytes) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check makes a failed flush count as a write failure too.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
    return file;
}

void TempFolder::allowRemoval() const noexcept {
    std::error_code ignored;
    // The top folder goes first so that the walk below can list it.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    // The walk skips folders it cannot read and ends at the first error; symbolic links to folders
    // are left alone.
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

} // namespace sonavel::test
