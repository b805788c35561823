/*
 * Fetches update files with libcurl under a deadline and a byte limit. prepare builds one handle
 * per transfer and points the write callback at a Transfer; perform runs it and turns a failure
 * into UpdateError. fetchSmallFile gathers the body in memory. downloadToFile empties the given
 * file, writes each chunk at its offset while hashing it, adds a stall limit and returns the size
 * and SHA-256 of what was written.
 */
#include "update/update_download.h"

#include "update/update_error.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <curl/curl.h>
#include <memory>
#include <unistd.h>

namespace sonavel {
namespace {

using std::chrono::milliseconds;

void ensureCurl() {
    // Runs once per process; the result is kept, so a failed set-up makes every later call throw.
    static const CURLcode ready = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (ready != CURLE_OK)
        throw UpdateError("nie można uruchomić biblioteki libcurl");
}

struct CurlCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlCleanup>;

// What the callbacks of one transfer share; `refusal` says why a callback stopped it. The sink
// returns why it could not take the bytes, empty when it took them.
struct Transfer {
    // Bytes the sink has accepted so far, which is also the file offset of the next chunk in
    // downloadToFile.
    std::uint64_t received = 0;
    std::uint64_t maxBytes = 0;
    std::string refusal;
    std::function<std::string(const char*, std::size_t)> sink;
    std::function<void(std::uint64_t)> progress;
};

std::size_t writeCallback(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // Checked before the sink sees a chunk, so at most maxBytes reach memory or the file; e.g.
    // limit 1000, received 900 and a 200-byte chunk stop the transfer with none of that chunk
    // kept.
    if (transfer.received + bytes > transfer.maxBytes) {
        transfer.refusal = "plik jest większy niż dozwolone " + std::to_string(transfer.maxBytes) + " B";
        // Taking fewer bytes than offered makes libcurl abort with a write error, which perform
        // replaces by the refusal.
        return 0;
    }
    if (std::string failure = transfer.sink(data, bytes); !failure.empty()) {
        transfer.refusal = std::move(failure);
        return 0;
    }
    transfer.received += bytes;
    if (transfer.progress)
        transfer.progress(transfer.received);
    return bytes;
}

long atLeastOne(milliseconds duration) {
    // libcurl reads 0 as no limit, so a deadline less than a millisecond away becomes 1 ms
    // instead.
    return static_cast<long>(std::max<milliseconds::rep>(1, duration.count()));
}

CurlHandle prepare(const std::string& url, Transfer& transfer, char* errorBuffer, Deadline deadline,
                   const TransferLimits& limits, const std::string& userAgent) {
    // Measured on every call, so attempts under one deadline share whatever is left of it.
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        throw UpdateError(url + ": nie pobrano, bo minął czas przeznaczony na pobieranie");
    ensureCurl();
    CurlHandle handle(curl_easy_init());
    if (!handle)
        throw UpdateError("nie można uruchomić biblioteki libcurl");
    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // Only the schemes an update site can use; a redirect may not lead to a local file.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // HTTP error statuses fail the transfer, so an error page never reaches the sink.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // e.g. a 5 s connect limit with 2 s left gives 2000 ms.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, atLeastOne(std::min(limits.connect, left)));
    // The whole transfer, connection, redirects and every byte included.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, atLeastOne(left));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    return handle;
}

void perform(CURL* curl, const std::string& url, const Transfer& transfer, const char* errorBuffer) {
    const CURLcode result = curl_easy_perform(curl);
    if (result == CURLE_OK)
        return;
    // The callback's refusal is the most specific reason, then libcurl's detailed text, then the
    // generic text for the code.
    std::string reason = !transfer.refusal.empty() ? transfer.refusal
                         : *errorBuffer            ? std::string(errorBuffer)
                                                   : std::string(curl_easy_strerror(result));
    throw UpdateError(url + ": " + reason);
}

// Writes the bytes at `offset`; the reason of a failure, empty when all were written.
std::string writeAt(int fd, const char* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return std::string("nie można zapisać pobieranego pakietu: ") + std::strerror(errno);
        // Without this, a write that makes no progress would loop for ever.
        if (written == 0)
            return "nie można zapisać pobieranego pakietu: system nie przyjął ani bajtu";
        data += written;
        size -= static_cast<std::size_t>(written);
        offset += static_cast<std::uint64_t>(written);
    }
    return {};
}

} // namespace

std::string durationText(milliseconds duration) {
    const auto count = duration.count();
    // e.g. 600000 ms gives 10 min, 5000 ms gives 5 s and 1500 ms gives 1.5 s; 0 ms skips the
    // minute form and prints 0 s.
    if (count > 0 && count % 60000 == 0)
        return std::to_string(count / 60000) + " min";
    if (count % 1000 == 0)
        return std::to_string(count / 1000) + " s";
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(count) / 1000,
                                   std::chars_format::general)
                         .ptr;
    return std::string(buffer, end) + " s";
}

std::string urlInFolder(const std::string& base, const std::string& file) {
    // A slash is added only when missing, so an empty base gives /file.
    return !base.empty() && base.back() == '/' ? base + file : base + "/" + file;
}

std::string fetchSmallFile(const std::string& url, std::size_t maxBytes, Deadline deadline,
                           const TransferLimits& limits, const std::string& userAgent) {
    std::string bytes;
    Transfer transfer;
    transfer.maxBytes = maxBytes;
    transfer.sink = [&bytes](const char* data, std::size_t size) {
        bytes.append(data, size);
        return std::string();
    };
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CurlHandle handle = prepare(url, transfer, errorBuffer, deadline, limits, userAgent);
    perform(handle.get(), url, transfer, errorBuffer);
    return bytes;
}

FileDigest downloadToFile(const std::string& url, int fd, std::uint64_t maxBytes,
                          const std::function<void(std::uint64_t)>& progress, Deadline deadline,
                          const TransferLimits& limits, const std::string& userAgent) {
    // Chunks are written by offset from 0, so without this a longer earlier attempt would leave
    // its old tail after the new end.
    if (::ftruncate(fd, 0) != 0)
        throw UpdateError(std::string("nie można opróżnić pliku pobieranego pakietu: ") +
                          std::strerror(errno));
    Sha256 hash;
    Transfer transfer;
    transfer.maxBytes = maxBytes;
    transfer.progress = progress;
    // writeCallback advances received only after the sink returns, so each chunk lands right after
    // the previous one.
    transfer.sink = [fd, &hash, &transfer](const char* data, std::size_t size) {
        hash.add({data, size});
        return writeAt(fd, data, size, transfer.received);
    };
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CurlHandle handle = prepare(url, transfer, errorBuffer, deadline, limits, userAgent);
    // libcurl counts stalls in whole seconds, so the limit is rounded up and kept at 1 or more;
    // e.g. 1500 ms becomes 2 s. Less than 1 byte per second for that long aborts the attempt.
    const auto stalled = std::chrono::ceil<std::chrono::seconds>(limits.stalled);
    curl_easy_setopt(handle.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle.get(), CURLOPT_LOW_SPEED_TIME,
                     std::max<long>(1, static_cast<long>(stalled.count())));
    perform(handle.get(), url, transfer, errorBuffer);
    return {transfer.received, hash.hex()};
}

} // namespace sonavel
