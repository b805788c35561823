#include "helpers/update_client.h"

namespace sonavel {

// No update site and signing key are configured for this build, so there is nothing to ask and
// the launcher goes straight on to its main window.
void CheckForUpdates(const std::string&, bool) {}

} // namespace sonavel
