#pragma once

#include "db/database_settings.h"

namespace sonavel::test {

// The private test server's settings (DATABASE_URL, exported by scripts/test). Refuses any server that
// is not on this machine, since the tests change what they find there.
DatabaseSettings testServerSettings();

} // namespace sonavel::test
