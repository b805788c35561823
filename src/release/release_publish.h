#pragma once

#include "update/client_config.h"
#include "update/update_crypto.h"
#include "update/update_metadata.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace sonavel {

struct PublishRequest {
    std::filesystem::path binFolder;
    std::filesystem::path site;
    std::string version;
    std::string app = ClientConfig{}.APP_NAME;
    std::string channel = "stable";
    // How long clients accept the signed metadata; the maintainers re-sign before it runs out.
    std::chrono::days validity{180};
    // How long the packed program may take to say its version.
    std::chrono::milliseconds versionQueryLimit = std::chrono::seconds(10);
};

// Packs the bin folder into the site folder, adds the release to the channel's metadata, raises
// its metadata version and signs it. The folder's program must report the release's version
// (`sonavel --version`): a program of another version would find the release newer than itself at
// every start and update to it again and again. Existing metadata must carry a valid signature of
// this key; a version already listed is refused. These checks come before anything is written.
// Throws UpdateError.
ReleaseEntry publishRelease(const PublishRequest& request, const SecretKey& key,
                            std::chrono::sys_seconds now);

// Signs the channel's metadata again with a new expiry and a raised metadata version.
UpdateMetadata resignMetadata(const std::filesystem::path& site, const std::string& app,
                              const std::string& channel, std::chrono::days validity, const SecretKey& key,
                              std::chrono::sys_seconds now);

// Writes the metadata and its signature into the site folder.
void writeSignedMetadata(const std::filesystem::path& site, const UpdateMetadata& metadata,
                         const SecretKey& key);

// The package file name of a release: "sonavel-1.3.0-linux-x86_64.tar.gz".
std::string packageFileName(const std::string& app, const std::string& version);

} // namespace sonavel
