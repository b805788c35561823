#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace sonavel {

// The highest metadata version accepted so far per channel and signing key, kept in the user's
// state folder, so that a replayed older metadata file cannot offer an old release again. The file
// is the whole protection: one that cannot be read or written (or is a link someone planted) is an
// UpdateError that stops the update, never a silent start from zero. A missing file is the first
// check of this user.
class MetadataState {
public:
    // Throws UpdateError for an empty path: there is nowhere to keep the versions.
    explicit MetadataState(std::filesystem::path file);

    std::uint64_t highestAccepted(const std::string& key) const;
    // Raises the kept version; never lowers it. The file is replaced whole.
    void recordAccepted(const std::string& key, std::uint64_t version) const;

private:
    std::filesystem::path file_;
};

// "$XDG_STATE_HOME/sonavel/update-state.json", else "~/.local/state/sonavel/update-state.json";
// empty when neither is known.
std::filesystem::path defaultMetadataStateFile();

} // namespace sonavel
