#pragma once

#include "update/update_crypto.h"

#include <filesystem>

namespace sonavel {

// The program a package must hold: the one the installation starts and the update restarts into.
inline constexpr const char* programFileName = "sonavel";

// Packs a build's bin/ folder into a .tar.gz whose entries are relative to the folder (so they
// unpack straight into an installation folder). Left out: the deployment's sonavel.ini, the
// operator's lastPath.txt files and the release tool itself. Throws UpdateError.
FileDigest writePackage(const std::filesystem::path& folder, const std::filesystem::path& archive);

} // namespace sonavel
