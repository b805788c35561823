#include "update/metadata_state.h"

#include "platform/files.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

namespace sonavel {
namespace {

nlohmann::json readState(const std::filesystem::path& file) {
    if (file.empty())
        return nlohmann::json::object();
    const auto text = tryReadFile(file);
    if (!text)
        return nlohmann::json::object();
    nlohmann::json state = nlohmann::json::parse(*text, nullptr, false);
    return state.is_object() ? state : nlohmann::json::object();
}

} // namespace

MetadataState::MetadataState(std::filesystem::path file) : file_(std::move(file)) {}

std::uint64_t MetadataState::highestAccepted(const std::string& key) const {
    const nlohmann::json state = readState(file_);
    const auto found = state.find(key);
    return found != state.end() && found->is_number_unsigned() ? found->get<std::uint64_t>() : 0;
}

void MetadataState::recordAccepted(const std::string& key, std::uint64_t version) const {
    if (file_.empty())
        return;
    nlohmann::json state = readState(file_);
    const auto found = state.find(key);
    if (found != state.end() && found->is_number_unsigned() && found->get<std::uint64_t>() >= version)
        return;
    state[key] = version;
    try {
        std::error_code ignored;
        std::filesystem::create_directories(file_.parent_path(), ignored);
        writeFileAtomic(file_, state.dump(2) + "\n");
    } catch (const FileError&) {
    }
}

std::filesystem::path defaultMetadataStateFile() {
    std::filesystem::path folder;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        folder = state;
    else if (const char* home = std::getenv("HOME"); home && *home)
        folder = std::filesystem::path(home) / ".local" / "state";
    else
        return {};
    return folder / "sonavel" / "update-state.json";
}

} // namespace sonavel
