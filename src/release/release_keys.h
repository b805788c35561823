#pragma once

#include "update/update_crypto.h"

#include <filesystem>
#include <string>

namespace sonavel {

// The maintainers' signing key. The secret key lives in a file of its own, readable only by its
// owner and never inside a git working tree; the public key goes into every sonavel.ini.

// Writes a new secret key file (mode 600); refuses an existing file and any folder of a git
// working tree. Throws UpdateError.
void writeSecretKeyFile(const std::filesystem::path& file, const SecretKey& key);

// Reads a secret key file; refuses one that others may read. Throws UpdateError.
SecretKey readSecretKeyFile(const std::filesystem::path& file);

// "PUBLIC_KEY=<43 characters>", the line sonavel.ini takes.
std::string publicKeySetting(const PublicKey& key);

} // namespace sonavel
