#pragma once

#include <string>

struct archive;

namespace sonavel {

// libarchive's message of the last error with the system's reason where it gave one ("Write
// failed: No space left on device"), so that a disk that is full says so.
std::string archiveErrorText(archive* a);

} // namespace sonavel
