#pragma once

#include "update/update_crypto.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavel {

// The update site is one folder per channel set: "<channel>.json" lists the releases and
// "<channel>.json.sig" holds the Ed25519 signature of that file's exact bytes (base64 without
// padding, one line). The packages lie in the same folder under the names the metadata gives.
//
//   {"app": "Sonavel", "channel": "stable", "metadata_version": 7,
//    "expires": "2026-09-01T00:00:00Z",
//    "releases": [{"version": "1.3.0", "platform": "linux-x86_64",
//                  "file": "sonavel-1.3.0-linux-x86_64.tar.gz", "size": 1234, "sha256": "…"}]}
struct ReleaseEntry {
    std::string version;
    std::string platform;
    std::string file;
    std::uint64_t size = 0;
    std::string sha256;
};

struct UpdateMetadata {
    std::string app;
    std::string channel;
    std::uint64_t metadataVersion = 0;
    std::chrono::sys_seconds expires{};
    std::vector<ReleaseEntry> releases;
};

// What a client trusts: the site's key, the application and channel it asked for, the time now and
// the highest metadata version it has accepted before.
struct MetadataExpectations {
    PublicKey key{};
    std::string app;
    std::string channel;
    std::chrono::sys_seconds now{};
    std::uint64_t lowestVersion = 0;
};

std::string metadataFileName(std::string_view channel);
std::string signatureFileName(std::string_view channel);

// The platform this program was built for, as releases name it ("linux-x86_64").
std::string thisPlatform();

// Checks the signature over the exact bytes first, then the contents; throws UpdateError saying
// which check failed.
UpdateMetadata verifyMetadata(std::string_view bytes, std::string_view signatureText,
                              const MetadataExpectations& expected);

// Reads the file's fields without checking its signature; throws UpdateError on a malformed file.
UpdateMetadata parseMetadata(std::string_view bytes);

// The file as the release tool writes it (stable field order, two-space indent, final line feed).
std::string metadataText(const UpdateMetadata& metadata);

// "2026-09-01T00:00:00Z" and back; only this UTC form is accepted.
std::string utcText(std::chrono::sys_seconds time);
std::optional<std::chrono::sys_seconds> parseUtcText(std::string_view text);

// A package file name the client may fetch and store: letters, digits and "._+-", not starting
// with a dot.
bool isPlainFileName(std::string_view name);

// The newest release for this platform that is newer than `version`, if any.
std::optional<ReleaseEntry> newestRelease(const UpdateMetadata& metadata, std::string_view version);

} // namespace sonavel
