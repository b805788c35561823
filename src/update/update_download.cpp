#include "update/update_download.h"

#include "update/update_crypto.h"
#include "update/update_error.h"

#include <curl/curl.h>
#include <fstream>
#include <memory>

namespace sonavel {
namespace {

void ensureCurl() {
    static const CURLcode ready = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (ready != CURLE_OK)
        throw UpdateError("nie można uruchomić biblioteki libcurl");
}

struct CurlCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlCleanup>;

// What the callbacks of one transfer share; `refusal` says why a callback stopped it.
struct Transfer {
    std::uint64_t received = 0;
    std::uint64_t maxBytes = 0;
    std::string refusal;
    std::function<bool(const char*, std::size_t)> sink;
    std::function<void(std::uint64_t)> progress;
};

std::size_t writeCallback(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (transfer.received + bytes > transfer.maxBytes) {
        transfer.refusal = "plik jest większy niż dozwolone " + std::to_string(transfer.maxBytes) + " B";
        return 0;
    }
    if (!transfer.sink(data, bytes)) {
        transfer.refusal = "nie można zapisać pobieranego pliku";
        return 0;
    }
    transfer.received += bytes;
    if (transfer.progress)
        transfer.progress(transfer.received);
    return bytes;
}

CurlHandle prepare(const std::string& url, Transfer& transfer, char* errorBuffer,
                   const TransferLimits& limits, const std::string& userAgent) {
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
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    return handle;
}

void perform(CURL* curl, const std::string& url, const Transfer& transfer, const char* errorBuffer) {
    const CURLcode result = curl_easy_perform(curl);
    if (result == CURLE_OK)
        return;
    std::string reason = !transfer.refusal.empty() ? transfer.refusal
                         : *errorBuffer            ? std::string(errorBuffer)
                                                   : std::string(curl_easy_strerror(result));
    throw UpdateError(url + ": " + reason);
}

} // namespace

std::string urlInFolder(const std::string& base, const std::string& file) {
    return !base.empty() && base.back() == '/' ? base + file : base + "/" + file;
}

std::string fetchSmallFile(const std::string& url, std::size_t maxBytes, const TransferLimits& limits,
                           const std::string& userAgent) {
    std::string bytes;
    Transfer transfer;
    transfer.maxBytes = maxBytes;
    transfer.sink = [&bytes](const char* data, std::size_t size) {
        bytes.append(data, size);
        return true;
    };
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CurlHandle handle = prepare(url, transfer, errorBuffer, limits, userAgent);
    curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT, static_cast<long>(limits.metadata.count()));
    perform(handle.get(), url, transfer, errorBuffer);
    return bytes;
}

DownloadedFile downloadToFile(const std::string& url, const std::filesystem::path& target,
                              std::uint64_t maxBytes, const std::function<void(std::uint64_t)>& progress,
                              const TransferLimits& limits, const std::string& userAgent) {
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out)
        throw UpdateError("nie można utworzyć pliku " + target.string());
    Sha256 hash;
    Transfer transfer;
    transfer.maxBytes = maxBytes;
    transfer.progress = progress;
    transfer.sink = [&out, &hash](const char* data, std::size_t size) {
        hash.add({data, size});
        out.write(data, static_cast<std::streamsize>(size));
        return static_cast<bool>(out);
    };
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CurlHandle handle = prepare(url, transfer, errorBuffer, limits, userAgent);
    curl_easy_setopt(handle.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle.get(), CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stalled.count()));
    perform(handle.get(), url, transfer, errorBuffer);
    out.close();
    if (!out)
        throw UpdateError("nie można zapisać pliku " + target.string());
    return {transfer.received, hash.hex()};
}

} // namespace sonavel
