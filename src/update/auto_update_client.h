#pragma once

#include "update/client_config.h"
#include "update/installation.h"
#include "update/package_unpack.h"
#include "update/update_download.h"
#include "update/update_metadata.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sonavel {

class StagingArea;

// The download's progress as the hook receives it: the package's size, the bytes received so far
// and what is happening.
struct StatusInfo {
    std::uint64_t total = 0;
    std::uint64_t downloaded = 0;
    std::string status;
};

// Status texts: while bytes arrive, and once the package is complete and checked; any other text
// (a retry or a failure with its reason) ends the progress line.
inline constexpr const char* statusDownloading = "pobieranie";
inline constexpr const char* statusVerified = "pobrano i sprawdzono";

// Everything the update client takes from the machine, so tests can stand in for any of it.
struct UpdateEnvironment {
    Installation installation;
    // Where the highest accepted metadata version is kept; empty when the user has none (no home),
    // and then the check stops.
    std::filesystem::path stateFile;
    std::function<std::chrono::system_clock::time_point()> now;
    std::function<void(std::chrono::seconds)> wait;
    // Replaces the running process; returns only by throwing.
    std::function<void(const std::filesystem::path&, const std::vector<std::string>&)> restart;
    TransferLimits limits;
    UnpackLimits unpackLimits;
};

// The running program's environment: its installation, the user's state folder, the system clock,
// real sleeping and execv.
UpdateEnvironment processUpdateEnvironment();

// The auto-update client: verified metadata of one channel, its releases, their download and
// installation. Every failure is an UpdateError whose message is meant for the operator.
class AutoUpdateClient {
public:
    using ProgressHook = std::function<void(const StatusInfo&)>;

    // Fetches the channel's metadata from the first update site that answers and verifies it at
    // once against PUBLIC_KEY, its expiry and the highest version accepted before. All addresses
    // together get the check's time limit: each one tried gets an equal share of what is left, so a
    // first address that never answers leaves time for the next.
    AutoUpdateClient(const ClientConfig& config, const std::string& channel, UpdateEnvironment environment,
                     ProgressHook hook);
    ~AutoUpdateClient();

    // The newest release of `app` newer than `version`, if the metadata lists one.
    std::optional<ReleaseEntry> updateCheck(const std::string& app, const std::string& version) const;

    // Downloads the release beside the installation with up to MAX_DOWNLOAD_RETRIES retries, all
    // within the download's time limit, reporting to the hook; the package counts as downloaded only
    // with the listed size and SHA-256.
    void download(const ReleaseEntry& release);
    bool isDownloaded() const { return isDownloaded_; }

    // Unpacks the downloaded package from the descriptor it was verified through, checks size and
    // SHA-256 of the bytes unpacked once more, puts it in place of the installation and starts the
    // new program with this process's arguments. Returns only by throwing, with the installation as
    // it was.
    [[noreturn]] void extractAndRestart();

private:
    enum class Attempt { complete, retry, hopeless };
    Attempt attemptDownload(const std::string& url, const ReleaseEntry& release, int retry,
                            Deadline deadline);
    struct SignedFile {
        std::string bytes;
        std::string signature;
    };
    SignedFile fetchMetadata(const std::string& channel);

    ClientConfig config_;
    UpdateEnvironment environment_;
    ProgressHook hook_;
    std::string siteUrl_;
    UpdateMetadata metadata_;
    std::unique_ptr<StagingArea> staging_;
    // The size and SHA-256 the metadata lists for the downloaded package; what gets unpacked must
    // still be this.
    FileDigest verified_;
    bool isDownloaded_ = false;
};

} // namespace sonavel
