#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace sonavel {

// How long a transfer may take, so that an update site that does not answer never holds the
// launcher up for long.
struct TransferLimits {
    std::chrono::seconds connect{5};
    // The whole metadata transfer (small files).
    std::chrono::seconds metadata{20};
    // A package transfer fails when nothing arrives for this long; its whole length is not bounded.
    std::chrono::seconds stalled{30};
};

// The bytes at `url` (http, https or file), at most `maxBytes`; throws UpdateError naming the URL
// and the reason.
std::string fetchSmallFile(const std::string& url, std::size_t maxBytes, const TransferLimits& limits,
                           const std::string& userAgent);

struct DownloadedFile {
    std::uint64_t size = 0;
    std::string sha256;
};

// Writes the bytes at `url` to `target` (replacing it), hashing them on the way; refuses more than
// `maxBytes`. `progress` gets the amount received so far. Throws UpdateError with the reason.
DownloadedFile downloadToFile(const std::string& url, const std::filesystem::path& target,
                              std::uint64_t maxBytes, const std::function<void(std::uint64_t)>& progress,
                              const TransferLimits& limits, const std::string& userAgent);

// `base` (a folder URL, with or without its final slash) followed by the file name.
std::string urlInFolder(const std::string& base, const std::string& file);

} // namespace sonavel
