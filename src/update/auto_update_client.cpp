/*
 * Builds the update client around one channel's signed metadata. The constructor checks the
 * settings, fetches the metadata and its signature from the first site that answers, verifies
 * them, and only then records the accepted version in the state file. download stages the package
 * beside the installation, retrying within one deadline and reporting each step to the hook.
 * extractAndRestart requires a completed download: it unpacks the package, checks the digest
 * again, swaps the folders and runs the new program, putting the old tree back if that returns.
 * siteUrl_, set while fetching the metadata, is the site every package is then downloaded from.
 */
#include "update/auto_update_client.h"

#include "update/metadata_state.h"
#include "update/update_error.h"

#include <thread>

namespace sonavel {
namespace {

// Upper bounds passed to fetchSmallFile: 1 << 20 is 1048576 bytes for the metadata, 1024 for its
// signature.
constexpr std::size_t maxMetadataBytes = 1 << 20;
constexpr std::size_t maxSignatureBytes = 1024;

// With the default APP_NAME and no COMPANY_NAME this gives "Sonavel-update-client"; a company name
// is appended in parentheses after a space.
std::string userAgent(const ClientConfig& config) {
    std::string agent = config.APP_NAME + "-update-client";
    if (!config.COMPANY_NAME.empty())
        agent += " (" + config.COMPANY_NAME + ")";
    return agent;
}

// The accepted-version entry is keyed by both channel and key, so switching either reads and
// writes a different entry.
std::string stateKey(const std::string& channel, const std::string& publicKey) {
    return channel + " " + publicKey;
}

std::string byteCount(std::uint64_t bytes) {
    return std::to_string(bytes) + " B";
}

} // namespace

// runningInstallation throws UpdateError when /proc/self/exe cannot be read. The transfer and
// unpack limits keep their defaults.
UpdateEnvironment processUpdateEnvironment() {
    UpdateEnvironment environment;
    environment.installation = runningInstallation();
    environment.stateFile = defaultMetadataStateFile();
    environment.now = [] { return std::chrono::system_clock::now(); };
    environment.wait = [](std::chrono::seconds time) { std::this_thread::sleep_for(time); };
    environment.restart = [](const std::filesystem::path& executable,
                             const std::vector<std::string>& arguments) {
        restartProgram(executable, arguments);
    };
    return environment;
}

AutoUpdateClient::AutoUpdateClient(const ClientConfig& config, const std::string& channel,
                                   UpdateEnvironment environment, ProgressHook hook)
    : config_(config), environment_(std::move(environment)), hook_(std::move(hook)) {
    if (config_.PUBLIC_KEY.empty())
        throw ConfigError("UPDATE_URLS jest ustawione, a PUBLIC_KEY nie: bez klucza nie da się sprawdzić "
                          "metadanych aktualizacji");
    MetadataExpectations expected;
    // The key and every URL are checked before any network access, so a bad setting fails with a
    // ConfigError and nothing is fetched.
    expected.key = decodePublicKey(config_.PUBLIC_KEY);
    for (const std::string& url : config_.UPDATE_URLS)
        checkUpdateUrl(url);
    expected.app = config_.APP_NAME;
    expected.channel = channel;
    // Whole seconds, so the expiry comparison does not depend on sub-second clock digits.
    expected.now = std::chrono::floor<std::chrono::seconds>(environment_.now());
    const MetadataState state(environment_.stateFile);
    const std::string key = stateKey(channel, config_.PUBLIC_KEY);
    // The highest version accepted earlier for this channel and key is what new metadata is
    // checked against.
    expected.lowestVersion = state.highestAccepted(key);
    const SignedFile fetched = fetchMetadata(channel);
    try {
        // siteUrl_ was set by fetchMetadata just before, so the wrapped message names the site
        // that sent the rejected metadata.
        metadata_ = verifyMetadata(fetched.bytes, fetched.signature, expected);
    } catch (const UpdateError& error) {
        throw UpdateError("Odrzucono metadane aktualizacji z " + siteUrl_ + ": " + error.what());
    }
    // Reached only after verification succeeded; any exception above leaves the state file
    // untouched.
    state.recordAccepted(key, metadata_.metadataVersion);
}

// The first site that answers decides; a site that answers with bad metadata is not skipped over,
// so that the operator hears about it.
AutoUpdateClient::SignedFile AutoUpdateClient::fetchMetadata(const std::string& channel) {
    const auto& urls = config_.UPDATE_URLS;
    // One deadline for the whole check, computed once before the first site is tried.
    const Deadline checkEnd = std::chrono::steady_clock::now() + environment_.limits.check;
    std::string unreachable;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        const auto start = std::chrono::steady_clock::now();
        // Each site gets what is left divided by the sites still untried. With a 30 s limit and 3
        // URLs the first gets 10 s; if it fails after 1 s, the second gets 29 / 2 = 14.5 s.
        const Deadline share = start + (checkEnd - start) / static_cast<long>(urls.size() - i);
        try {
            SignedFile fetched;
            // Metadata and signature come from the same site within the same share; a failure on
            // either moves on to the next site.
            fetched.bytes = fetchSmallFile(urlInFolder(urls[i], metadataFileName(channel)), maxMetadataBytes,
                                           share, environment_.limits, userAgent(config_));
            fetched.signature =
                fetchSmallFile(urlInFolder(urls[i], signatureFileName(channel)), maxSignatureBytes, share,
                               environment_.limits, userAgent(config_));
            // Set only once both files arrived, so packages are later downloaded from the site
            // whose metadata was verified.
            siteUrl_ = urls[i];
            return fetched;
        } catch (const UpdateError& error) {
            // Only the last site's error is kept for the message. With no URLs the loop does not
            // run and the reason is empty.
            unreachable = error.what();
        }
    }
    throw UpdateError("Nie można sprawdzić aktualizacji: " + unreachable);
}

AutoUpdateClient::~AutoUpdateClient() = default;

std::optional<ReleaseEntry> AutoUpdateClient::updateCheck(const std::string& app,
                                                          const std::string& version) const {
    // Metadata for a different application offers nothing.
    if (app != metadata_.app)
        return std::nullopt;
    return newestRelease(metadata_, version);
}

void AutoUpdateClient::download(const ReleaseEntry& release) {
    // Cleared first, so every path that fails leaves isDownloaded() false.
    isDownloaded_ = false;
    staging_.reset();
    try {
        // StagingArea throws when a folder is not writable, another process holds the update lock,
        // or the staging folder or package file cannot be created; that failure reaches the hook
        // rather than the caller.
        staging_ = std::make_unique<StagingArea>(environment_.installation);
    } catch (const UpdateError& error) {
        hook_({release.size, 0, std::string("nieudane: ") + error.what()});
        return;
    }
    const std::string url = urlInFolder(siteUrl_, release.file);
    const Deadline deadline = std::chrono::steady_clock::now() + environment_.limits.download;
    // A negative setting counts as no retries.
    const int retries = std::max(0, config_.MAX_DOWNLOAD_RETRIES);
    for (int attempt = 0; attempt <= retries; ++attempt) {
        // With 3 retries the attempts pass retry 1, 2, 3 and the fourth passes 0, meaning none is
        // left; the same number is the seconds waited before that retry.
        const Attempt result = attemptDownload(url, release, attempt < retries ? attempt + 1 : 0, deadline);
        if (result == Attempt::complete) {
            // Kept for extractAndRestart, which compares the unpacked bytes against it.
            verified_ = {release.size, release.sha256};
            isDownloaded_ = true;
            return;
        }
        if (result == Attempt::hopeless)
            break;
    }
    // After the last failure the staging area is dropped, removing its folder and closing the lock
    // descriptor.
    staging_.reset();
}

// One try; `retry` numbers the retry that follows a failure, 0 when none is left.
AutoUpdateClient::Attempt AutoUpdateClient::attemptDownload(const std::string& url,
                                                            const ReleaseEntry& release, int retry,
                                                            Deadline deadline) {
    const std::uint64_t total = release.size;
    std::uint64_t shownPercent = 0;
    std::uint64_t received = 0;
    // An opening report at 0 bytes before any data arrives.
    hook_({total, 0, statusDownloading});
    // One report per percent: enough for the eye, few enough for a slow console.
    const auto progress = [&](std::uint64_t bytes) {
        received = bytes;
        // A zero-size package counts as complete. For total 2000, bytes 25 gives 1 %, which
        // differs from the starting 0 and is reported; bytes 30 gives 1 % again and is not.
        const std::uint64_t percent = total == 0 ? 100 : bytes * 100 / total;
        if (percent != shownPercent) {
            shownPercent = percent;
            hook_({total, bytes, statusDownloading});
        }
    };
    std::string failure;
    // A complete package with the wrong digest comes out the same every time, and a download out of
    // time has none left: no use retrying either.
    bool hopeless = false;
    try {
        const FileDigest file = downloadToFile(url, staging_->package(), total, progress, deadline,
                                               environment_.limits, userAgent(config_));
        // A short or long download is retried, since a later try may arrive whole.
        if (file.size != total) {
            failure = "pobrano " + byteCount(file.size) + " z " + byteCount(total);
        } else if (file.sha256 != release.sha256) {
            failure = "skrót SHA-256 pakietu nie zgadza się z metadanymi";
            hopeless = true;
        } else {
            hook_({total, total, statusVerified});
            return Attempt::complete;
        }
    } catch (const UpdateError& error) {
        failure = error.what();
        // The wait before a retry would already run past the limit.
        if (std::chrono::steady_clock::now() + std::chrono::seconds(retry) >= deadline) {
            failure = "pobieranie nie zmieściło się w limicie " + durationText(environment_.limits.download) +
                      " (pobrano " + byteCount(received) + " z " + byteCount(total) + ")";
            hopeless = true;
        }
    }
    // Both the last attempt and a hopeless one end with a failure report.
    if (retry == 0 || hopeless) {
        hook_({total, received, "nieudane: " + failure});
        return Attempt::hopeless;
    }
    // Shows, for example, "ponawiam (1/3): " followed by the reason.
    hook_({total, received,
           "ponawiam (" + std::to_string(retry) + "/" + std::to_string(config_.MAX_DOWNLOAD_RETRIES) +
               "): " + failure});
    // Waits grow linearly: 1 s, then 2 s, then 3 s.
    environment_.wait(std::chrono::seconds(retry));
    return Attempt::retry;
}

void AutoUpdateClient::extractAndRestart() {
    // Precondition: download must have completed on this client.
    if (!isDownloaded_ || !staging_)
        throw UpdateError("brak pobranej aktualizacji");
    const Installation& installation = environment_.installation;
    const std::filesystem::path unpacked = staging_->unpacked();
    std::error_code error;
    // create_directory returns false without an error code when the folder already exists, which
    // gives the "już istnieje" text.
    if (!std::filesystem::create_directory(unpacked, error))
        throw UpdateError("nie można utworzyć folderu " + unpacked.string() + ": " +
                          (error ? error.message() : "już istnieje"));
    // The bytes unpacked are read once more from the descriptor the download wrote and was verified
    // through; they must still be the verified ones.
    const FileDigest unpackedBytes = unpackPackage(staging_->package(), unpacked, environment_.unpackLimits);
    // Compared by size and SHA-256 together; the message says which of the two differs.
    if (unpackedBytes != verified_)
        throw UpdateError("pakiet zmienił się po sprawdzeniu: rozpakowano " + byteCount(unpackedBytes.size) +
                          (unpackedBytes.size == verified_.size ? " ze skrótem SHA-256 innym niż w metadanych"
                                                                : " zamiast " + byteCount(verified_.size)) +
                          "; instalacji nie zmieniono");
    const std::filesystem::path newProgram = unpacked / installation.executable.filename();
    // The new program must be a regular file with the owner's execute bit set; an error from
    // either call counts as missing.
    if (!std::filesystem::is_regular_file(newProgram, error) ||
        (std::filesystem::status(newProgram, error).permissions() & std::filesystem::perms::owner_exec) ==
            std::filesystem::perms::none)
        throw UpdateError("pakiet nie zawiera programu " + installation.executable.filename().string());
    // Local settings and remembered paths are copied into the new tree before the swap, so a
    // failed copy leaves the installation untouched.
    carryOverLocalFiles(installation.folder, unpacked);
    // Returns where the old tree now lies: the backup folder, or the staging folder when moving it
    // to the backup failed.
    const std::filesystem::path oldTree = replaceInstallation(installation, unpacked);
    std::string failure = "nowa wersja nie została uruchomiona";
    try {
        // Starts the program at the installation's own path, which now holds the new version. On
        // success the process is replaced and nothing below runs.
        environment_.restart(installation.folder / installation.executable.filename(), processArguments());
    } catch (const UpdateError& restartError) {
        failure = restartError.what();
    }
    try {
        // Whatever made the restart return, the old tree is swapped back before the error is
        // thrown; a failed restore is added to the message.
        restoreInstallation(installation, oldTree);
    } catch (const UpdateError& restoreError) {
        throw UpdateError(failure + "; " + restoreError.what());
    }
    throw UpdateError(failure);
}

} // namespace sonavel
