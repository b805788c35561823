#pragma once

#include "update/update_crypto.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace sonavel {

// The moment by which a transfer must be over (steady clock: a clock set meanwhile changes nothing).
using Deadline = std::chrono::steady_clock::time_point;

// How long the update's transfers may take. The check before the launcher's window has one limit for
// everything it fetches from every address, so that a site that accepts and never answers holds the
// window back by that much at most; a download the operator asked for has a limit of its own for
// all its attempts, so that a site that trickles cannot hold the launcher for ever either.
struct TransferLimits {
    std::chrono::milliseconds check = std::chrono::seconds(5);
    std::chrono::milliseconds connect = std::chrono::seconds(5);
    std::chrono::milliseconds download = std::chrono::minutes(10);
    // A download attempt fails (and is retried) when nothing arrives for this long.
    std::chrono::milliseconds stalled = std::chrono::seconds(30);
};

// "5 s", "10 min", "1.5 s": a limit as the operator reads it.
std::string durationText(std::chrono::milliseconds duration);

// The bytes at `url` (http, https or file), at most `maxBytes`, before `deadline`; throws
// UpdateError naming the URL and the reason.
std::string fetchSmallFile(const std::string& url, std::size_t maxBytes, Deadline deadline,
                           const TransferLimits& limits, const std::string& userAgent);

// Writes the bytes at `url` into the open file `fd` (emptied first), hashing them on the way;
// refuses more than `maxBytes` and a transfer still running at `deadline`. `progress` gets the
// amount received so far. Throws UpdateError with the reason.
FileDigest downloadToFile(const std::string& url, int fd, std::uint64_t maxBytes,
                          const std::function<void(std::uint64_t)>& progress, Deadline deadline,
                          const TransferLimits& limits, const std::string& userAgent);

// `base` (a folder URL, with or without its final slash) followed by the file name.
std::string urlInFolder(const std::string& base, const std::string& file);

} // namespace sonavel
