// sonavel-release: the maintainers' tool for the update site. It makes the signing key, packs a
// build's bin/ folder, adds the release to the signed metadata and re-signs metadata before it
// expires. The Debian package comes from CPack (see README).
#include "platform/application_folder.h"
#include "release/release_keys.h"
#include "release/release_publish.h"
#include "update/client_config.h"
#include "update/update_error.h"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace sonavel;

// Printed after the message of every UsageError.
constexpr const char* usage =
    "Użycie:\n"
    "  sonavel-release keygen PLIK_KLUCZA\n"
    "  sonavel-release public-key PLIK_KLUCZA\n"
    "  sonavel-release publish --key PLIK_KLUCZA --site FOLDER [--channel stable] [--days 180]\n"
    "                          [--bin FOLDER --version X.Y.Z]\n"
    "  sonavel-release resign --key PLIK_KLUCZA --site FOLDER [--channel stable] [--days 180]\n"
    "  sonavel-release version\n";

// Keeping usage errors as their own type lets main print the usage and exit 2, while every other
// failure exits 1 without it.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "--name value" pairs after the command; every name must be one the command knows.
std::map<std::string, std::string> options(const std::vector<std::string>& arguments,
                                           const std::vector<std::string>& known) {
    // Pairs start at index 1 because index 0 is the command. An unknown name, or a name with no
    // value after it, throws. A repeated name keeps its last value. The value is taken as is, even
    // when it starts with "--". Example: "publish --site s --days 30" gives {--days: 30, --site:
    // s}.
    std::map<std::string, std::string> values;
    for (std::size_t i = 1; i < arguments.size(); i += 2) {
        const std::string& name = arguments[i];
        if (std::find(known.begin(), known.end(), name) == known.end() || i + 1 >= arguments.size())
            throw UsageError("nieznana lub niepełna opcja " + name);
        values[name] = arguments[i + 1];
    }
    return values;
}

std::string required(const std::map<std::string, std::string>& values, const std::string& name) {
    const auto found = values.find(name);
    if (found == values.end())
        throw UsageError("brak opcji " + name);
    return found->second;
}

// Without "--days" the validity is 180 days. Otherwise the whole text must be a decimal number
// from 1 to 3660: "30" gives 30 days, while "30d", "0", "+5" or an empty text throw a UsageError.
std::chrono::days validity(const std::map<std::string, std::string>& values) {
    const auto found = values.find("--days");
    if (found == values.end())
        return std::chrono::days{180};
    int days = 0;
    const std::string& text = found->second;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), days);
    if (error != std::errc{} || end != text.data() + text.size() || days < 1 || days > 3660)
        throw UsageError("--days: liczba dni od 1 do 3660");
    return std::chrono::days{days};
}

std::chrono::sys_seconds now() {
    // Floored to whole seconds to fit sys_seconds; the same instant serves as the publish or
    // re-sign time.
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

int keygen(const std::vector<std::string>& arguments) {
    if (arguments.size() != 2)
        throw UsageError("keygen potrzebuje ścieżki pliku klucza");
    // The secret key is written to the file before anything is printed. The advice goes to stderr
    // and the settings line to stdout, so redirecting stdout captures just that line.
    const KeyPair pair = generateKeyPair();
    writeSecretKeyFile(arguments[1], pair.secretKey);
    std::cerr << "Klucz tajny zapisany w " << arguments[1]
              << " (chmod 600). Przechowuj go poza repozytorium i zrób kopię zapasową.\n"
              << "Wpis do sonavel.ini:\n";
    std::cout << publicKeySetting(pair.publicKey) << '\n';
    return 0;
}

int publicKey(const std::vector<std::string>& arguments) {
    if (arguments.size() != 2)
        throw UsageError("public-key potrzebuje ścieżki pliku klucza");
    // The public key is derived from the secret key file, so the settings line can be printed
    // again without the original keygen output.
    std::cout << publicKeySetting(readSecretKeyFile(arguments[1]).publicKey()) << '\n';
    return 0;
}

int publish(const std::vector<std::string>& arguments) {
    // "--site" and "--key" are required; the other options have defaults.
    const auto values = options(arguments, {"--key", "--site", "--channel", "--days", "--bin", "--version"});
    PublishRequest request;
    request.site = required(values, "--site");
    request.validity = validity(values);
    request.channel = values.contains("--channel") ? values.at("--channel") : "stable";
    // By default the tool packs the build it belongs to, whose version it knows; another folder
    // must say its version, or clients would update to it again and again.
    if (values.contains("--bin") != values.contains("--version"))
        throw UsageError("--bin i --version podaje się razem");
    request.binFolder =
        values.contains("--bin") ? std::filesystem::path(values.at("--bin")) : applicationFolder();
    request.version = values.contains("--version") ? values.at("--version") : std::string(SONAVEL_VERSION);
    // The key file is read only after every option has been checked, so usage errors show before
    // the file is touched.
    const SecretKey key = readSecretKeyFile(required(values, "--key"));
    const ReleaseEntry release = publishRelease(request, key, now());
    // Reports the published package's path on the site, its size and SHA-256, and repeats the
    // public-key line that clients need to verify it.
    std::cout << "Wydano " << request.app << " " << release.version << " w kanale " << request.channel << ": "
              << (request.site / release.file).string() << " (" << release.size << " B, SHA-256 "
              << release.sha256 << ")\n"
              << publicKeySetting(key.publicKey()) << '\n';
    return 0;
}

int resign(const std::vector<std::string>& arguments) {
    const auto values = options(arguments, {"--key", "--site", "--channel", "--days"});
    const std::string channel = values.contains("--channel") ? values.at("--channel") : "stable";
    const SecretKey key = readSecretKeyFile(required(values, "--key"));
    // The application name comes from a default ClientConfig rather than from an option.
    const UpdateMetadata metadata = resignMetadata(required(values, "--site"), ClientConfig{}.APP_NAME,
                                                   channel, validity(values), key, now());
    std::cout << "Metadane kanału " << channel << " podpisane ponownie: wersja metadanych "
              << metadata.metadataVersion << ", ważne do " << utcText(metadata.expires) << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    try {
        const std::string command = arguments.empty() ? "" : arguments.front();
        // Commands are matched exactly. "version" is accepted only with no further arguments;
        // "version x" falls through to the unknown-command UsageError.
        if (command == "keygen")
            return keygen(arguments);
        if (command == "public-key")
            return publicKey(arguments);
        if (command == "publish")
            return publish(arguments);
        if (command == "resign")
            return resign(arguments);
        if (command == "version" && arguments.size() == 1) {
            std::cout << SONAVEL_VERSION << '\n';
            return 0;
        }
        throw UsageError(command.empty() ? "brak polecenia" : "nieznane polecenie " + command);
    } catch (const UsageError& error) {
        // Usage mistakes exit 2 with the usage text; any other exception, such as an unreadable
        // key file, exits 1 with just its message.
        std::cerr << "sonavel-release: " << error.what() << "\n" << usage;
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "sonavel-release: " << error.what() << '\n';
        return 1;
    }
}
