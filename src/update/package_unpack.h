#pragma once

#include "update/update_crypto.h"

#include <cstdint>
#include <filesystem>

namespace sonavel {

// Bounds that keep a hostile or broken package from filling the disk.
struct UnpackLimits {
    std::uint64_t maxBytes = std::uint64_t{2} << 30;
    std::uint64_t maxEntries = 100000;
};

// Unpacks a .tar/.tar.gz/.tar.xz package, read from the open file `package` from its first byte to
// its last, into the existing empty folder `into`, and returns the size and SHA-256 of every byte it
// read: what was unpacked is what the caller compares with the metadata, whatever happened to the
// package's name meanwhile. Only folders, regular files and symbolic links that stay inside `into`
// are accepted; absolute paths, ".." components, hard links, device files, FIFOs and anything over
// the limits are refused with an UpdateError naming the entry. After a refusal `into` may hold part
// of the package; the caller discards it.
FileDigest unpackPackage(int package, const std::filesystem::path& into, const UnpackLimits& limits = {});

} // namespace sonavel
