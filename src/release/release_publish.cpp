/*
 * Publishes a release into a site folder and re-signs a channel's metadata. publishRelease checks
 * the channel name, the version, the bin folder and the version the packed program reports, loads
 * and verifies the channel's existing metadata, and refuses a version already listed for this
 * platform. Only then does it write the package, append its entry, raise metadataVersion, set a
 * new expiry and sign. resignMetadata skips packing and only re-verifies, raises the version and
 * re-signs. Both go through currentMetadata, so a key that does not match the published signature
 * stops the run before any metadata is written.
 */
#include "release/release_publish.h"

#include "platform/files.h"
#include "platform/text_decoding.h"
#include "release/program_version.h"
#include "release/release_package.h"
#include "update/update_error.h"
#include "update/version_compare.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace sonavel {
namespace fs = std::filesystem;
namespace {

// The channel's metadata as published so far, checked against this key; fresh metadata when the
// site has none yet.
UpdateMetadata currentMetadata(const fs::path& site, const std::string& app, const std::string& channel,
                               const SecretKey& key) {
    // Only the metadata file's presence decides between fresh and existing metadata; once it
    // exists, the signature file must exist as well.
    const fs::path file = site / metadataFileName(channel);
    if (!fs::exists(file)) {
        UpdateMetadata fresh;
        fresh.app = app;
        fresh.channel = channel;
        return fresh;
    }
    MetadataExpectations expected;
    expected.key = key.publicKey();
    expected.app = app;
    expected.channel = channel;
    // The earliest representable time, so any expiry lies after it: metadata that has already
    // lapsed still loads and can be re-signed.
    expected.now = std::chrono::sys_seconds::min();
    try {
        return verifyMetadata(readFileBytes(file), readFileBytes(site / signatureFileName(channel)),
                              expected);
    } catch (const std::exception& error) {
        throw UpdateError("istniejące metadane " + file.string() +
                          " nie przechodzą sprawdzenia tym kluczem: " + error.what());
    }
}

void checkProgramVersion(const PublishRequest& request) {
    const fs::path program = request.binFolder / programFileName;
    // The program must exist and be executable by the current user before it is run for its
    // version; errno says why access failed.
    if (::access(program.c_str(), X_OK) != 0)
        throw UpdateError("w folderze " + request.binFolder.string() + " brak programu " + programFileName +
                          ", który pakiet musi zawierać: " + std::strerror(errno));
    const std::string reported = reportedVersion(program, request.versionQueryLimit);
    // The version must first parse; compareVersions then decides equality, rather than a
    // comparison of the two strings.
    if (!versionParts(reported) || compareVersions(reported, request.version) != 0)
        throw UpdateError("program " + program.string() + " podaje wersję \"" + reported +
                          "\", a wydawana jest " + request.version +
                          ": po aktualizacji zgłaszałby starą wersję i pobierał to wydanie "
                          "przy każdym starcie. Zbuduj program tej wersji (project VERSION w CMakeLists.txt) "
                          "albo wydaj go pod wersją, którą podaje");
}

void checkChannel(const std::string& channel) {
    // Accepts only ASCII lowercase letters, digits and '-', and rejects an empty name: "beta-2"
    // passes, "Beta" and "beta_2" do not.
    if (channel.empty() || !std::all_of(channel.begin(), channel.end(), [](unsigned char c) {
            return std::islower(c) || std::isdigit(c) || c == '-';
        }))
        throw UpdateError("nazwa kanału może mieć tylko małe litery, cyfry i \"-\"");
}

} // namespace

std::string packageFileName(const std::string& app, const std::string& version) {
    // The app name is lowercased, but the version goes in as given, followed by thisPlatform().
    return asciiLower(app) + "-" + version + "-" + thisPlatform() + ".tar.gz";
}

void writeSignedMetadata(const fs::path& site, const UpdateMetadata& metadata, const SecretKey& key) {
    const std::string text = metadataText(metadata);
    // The signature covers exactly the text written below.
    const Signature signature = signMessage(text, key);
    // Each file is replaced atomically on its own: the metadata first, then its signature.
    writeFileAtomic(site / metadataFileName(metadata.channel), text);
    writeFileAtomic(site / signatureFileName(metadata.channel), base64Encode(signature) + "\n");
}

ReleaseEntry publishRelease(const PublishRequest& request, const SecretKey& key,
                            std::chrono::sys_seconds now) {
    checkChannel(request.channel);
    // Every check up to currentMetadata comes before the site folder or any file is written.
    if (!versionParts(request.version))
        throw UpdateError("nieprawidłowy numer wersji \"" + request.version + "\" (postać: 1.2.12)");
    if (!fs::is_directory(request.binFolder))
        throw UpdateError("brak folderu " + request.binFolder.string());
    checkProgramVersion(request);
    std::error_code error;
    fs::create_directories(request.site, error);
    if (error)
        throw UpdateError("nie można utworzyć folderu " + request.site.string() + ": " + error.message());
    UpdateMetadata metadata = currentMetadata(request.site, request.app, request.channel, key);
    // Duplicates are checked per platform only, so the same version may be published once for each
    // platform.
    for (const ReleaseEntry& listed : metadata.releases)
        if (listed.platform == thisPlatform() && compareVersions(listed.version, request.version) == 0)
            throw UpdateError("wersja " + request.version + " jest już wydana w kanale " + request.channel +
                              ": podnieś numer wersji");

    ReleaseEntry release;
    release.version = request.version;
    release.platform = thisPlatform();
    release.file = packageFileName(request.app, request.version);
    // The package lands in the site folder before the metadata that lists it is signed and
    // written.
    const FileDigest package = writePackage(request.binFolder, request.site / release.file);
    release.size = package.size;
    release.sha256 = package.sha256;

    metadata.releases.push_back(release);
    // Each publish and each re-sign raises metadataVersion by exactly one.
    metadata.metadataVersion += 1;
    // The expiry counts from now, not from the previous expiry.
    metadata.expires = now + request.validity;
    writeSignedMetadata(request.site, metadata, key);
    return release;
}

UpdateMetadata resignMetadata(const fs::path& site, const std::string& app, const std::string& channel,
                              std::chrono::days validity, const SecretKey& key,
                              std::chrono::sys_seconds now) {
    checkChannel(channel);
    // Without this check, currentMetadata would return fresh metadata and an empty channel would
    // be signed.
    if (!fs::exists(site / metadataFileName(channel)))
        throw UpdateError("brak metadanych " + (site / metadataFileName(channel)).string());
    UpdateMetadata metadata = currentMetadata(site, app, channel, key);
    metadata.metadataVersion += 1;
    metadata.expires = now + validity;
    writeSignedMetadata(site, metadata, key);
    return metadata;
}

} // namespace sonavel
