#pragma once

#include <filesystem>

namespace sonavel {

// The folder that holds the running executable (`mainAppPath`): the resource folders lie beside it.
// Falls back to the working directory when the system cannot tell.
std::filesystem::path applicationFolder();

} // namespace sonavel
