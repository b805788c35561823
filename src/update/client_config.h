#pragma once

#include "update/update_crypto.h"
#include "update/update_error.h"

#include <string>
#include <vector>

namespace sonavel {

// The update client's settings. The deployment's three (maker, update site, signing key) are read
// from sonavel.ini or the environment, like DATABASE_URL; none is built into the program.
struct ClientConfig {
    std::string APP_NAME = "Sonavel";
    std::string COMPANY_NAME;
    // Folder URLs of the update site (http, https or file), tried in this order.
    std::vector<std::string> UPDATE_URLS;
    // The Ed25519 public key that signs the update metadata: 43 characters of unpadded base64.
    std::string PUBLIC_KEY;
    int MAX_DOWNLOAD_RETRIES = 3;
};

// A setting that cannot be used as it is written.
class ConfigError : public UpdateError {
public:
    using UpdateError::UpdateError;
};

// COMPANY_NAME, UPDATE_URLS (separated by white space) and PUBLIC_KEY from the settings; missing
// ones stay empty.
ClientConfig clientConfig();

// The key written in PUBLIC_KEY; throws ConfigError saying what is wrong with it.
PublicKey decodePublicKey(const std::string& text);

// Throws ConfigError for an UPDATE_URLS entry that is not an http, https or file URL.
void checkUpdateUrl(const std::string& url);

} // namespace sonavel
