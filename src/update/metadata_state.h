#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace sonavel {

// The highest metadata version accepted so far per channel and signing key, kept in the user's
// state folder, so that a replayed older metadata file cannot offer an old release again.
class MetadataState {
public:
    // An empty path keeps nothing (no home folder to keep it in).
    explicit MetadataState(std::filesystem::path file);

    std::uint64_t highestAccepted(const std::string& key) const;
    // Raises the kept version; never lowers it. Best effort: a state folder that cannot be written
    // must not stop the launcher, it only forgets.
    void recordAccepted(const std::string& key, std::uint64_t version) const;

private:
    std::filesystem::path file_;
};

// "$XDG_STATE_HOME/sonavel/update-state.json", else "~/.local/state/sonavel/update-state.json";
// empty when neither is known.
std::filesystem::path defaultMetadataStateFile();

} // namespace sonavel
