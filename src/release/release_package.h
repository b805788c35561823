#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace sonavel {

struct PackageFile {
    std::uint64_t size = 0;
    std::string sha256;
};

// Packs a build's bin/ folder into a .tar.gz whose entries are relative to the folder (so they
// unpack straight into an installation folder). Left out: the deployment's sonavel.ini, the
// operator's lastPath.txt files and the release tool itself. Throws UpdateError.
PackageFile writePackage(const std::filesystem::path& folder, const std::filesystem::path& archive);

} // namespace sonavel
