#pragma once

#include <string>

namespace sonavel {

// Asks the update site for a version newer than `version` and, with the operator's consent,
// installs it and restarts; returns when there is nothing to install.
void CheckForUpdates(const std::string& version, bool debug);

} // namespace sonavel
