#pragma once

// The one temporary folder of the tests: a fresh folder per instance, gone with everything in it when
// the instance is.

#include <filesystem>
#include <string_view>

namespace sonavel::test {

class TempFolder {
public:
    // Named after the running test, so that a folder a killed run left behind says whose it was.
    TempFolder();
    // mkdtemp makes the name unique, also between test programs and instances that run at once.
    explicit TempFolder(std::string_view label);
    // Never throws: a destructor may run while a failed assertion unwinds.
    ~TempFolder();

    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes `bytes` to the file below this folder, creating the folders on the way; returns its path.
    std::filesystem::path write(const std::filesystem::path& relative, std::string_view bytes) const;

private:
    void allowRemoval() const noexcept;

    std::filesystem::path path_;
};

} // namespace sonavel::test
