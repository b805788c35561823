/*
 * Reads the update client's deployment settings and checks the two that must have a set form, the
 * signing key and the site URLs, throwing ConfigError with the reason.
 */
#include "update/client_config.h"

#include "settings/settings.h"

#include <algorithm>
#include <sstream>

namespace sonavel {

ClientConfig clientConfig() {
    ClientConfig config;
    config.COMPANY_NAME = settingValue("COMPANY_NAME").value_or("");
    config.PUBLIC_KEY = settingValue("PUBLIC_KEY").value_or("");
    std::istringstream urls(settingValue("UPDATE_URLS").value_or(""));
    for (std::string url; urls >> url;)
        config.UPDATE_URLS.push_back(url);
    return config;
}

PublicKey decodePublicKey(const std::string& text) {
    const auto bytes = base64Decode(text);
    PublicKey key{};
    // 43 base64 characters carry 258 bits, which decode to the 32 key bytes. Both the text length
    // and the decoded length are checked.
    if (text.size() != 43 || !bytes || bytes->size() != key.size())
        throw ConfigError(
            "PUBLIC_KEY musi mieć postać 43 znaków base64 bez dopełnienia \"=\" (klucz publiczny "
            "Ed25519, 32 bajty), jaką wypisuje sonavel-release; podana wartość " +
            (bytes ? std::string("ma długość ") + std::to_string(text.size())
                   : std::string("nie jest poprawnym base64")));
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

void checkUpdateUrl(const std::string& url) {
    for (const char* scheme : {"http://", "https://", "file://"})
        if (url.starts_with(scheme) && url.size() > std::string_view(scheme).size())
            return;
    throw ConfigError("UPDATE_URLS: \"" + url + "\" nie jest adresem http://, https:// ani file://");
}

} // namespace sonavel
