/*
 * Reads, checks and writes the signed file that lists a channel's releases. verifyMetadata checks
 * the Ed25519 signature over the exact bytes first. Only after that does it parse them with
 * parseMetadata and compare application, channel, expiry and metadata version with what the client
 * expects. Parsing is strict: each field must be present with the right type, versions must parse,
 * package names must be plain file names and digests 64 lower-case hex digits. metadataText writes
 * the same form back. newestRelease picks the highest newer version for the platform this program
 * was built for.
 */
#include "update/update_metadata.h"

#include "update/update_error.h"
#include "update/version_compare.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

namespace sonavel {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

[[noreturn]] void malformed(const std::string& what) {
    throw UpdateError("nieprawidłowy plik metadanych aktualizacji: " + what);
}

// Only the named fields are read; keys the code does not ask for are ignored.
const json& field(const json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end())
        malformed(std::string("brak pola \"") + name + "\"");
    return *found;
}

std::string textField(const json& object, const char* name) {
    const json& value = field(object, name);
    // An empty string is refused like a wrong type, so every text field read here has at least one
    // character.
    if (!value.is_string() || value.get_ref<const std::string&>().empty())
        malformed(std::string("pole \"") + name + "\" nie jest niepustym tekstem");
    return value.get<std::string>();
}

std::uint64_t countField(const json& object, const char* name) {
    const json& value = field(object, name);
    // Only a non-negative integer passes; -1 and a fraction such as 3.0 are refused.
    if (!value.is_number_unsigned())
        malformed(std::string("pole \"") + name + "\" nie jest liczbą naturalną");
    return value.get<std::uint64_t>();
}

bool isLowerHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

ReleaseEntry parseRelease(const json& item) {
    if (!item.is_object())
        malformed("wpis wydania nie jest obiektem");
    ReleaseEntry release;
    release.version = textField(item, "version");
    // Checked here so that compareVersions, which throws on an invalid version, cannot fail on a
    // release entry in newestRelease.
    if (!versionParts(release.version))
        malformed("nieprawidłowy numer wersji \"" + release.version + "\"");
    release.platform = textField(item, "platform");
    release.file = textField(item, "file");
    if (!isPlainFileName(release.file))
        malformed("niedozwolona nazwa pliku pakietu \"" + release.file + "\"");
    release.size = countField(item, "size");
    release.sha256 = textField(item, "sha256");
    // The digest must have exactly the form Sha256::hex produces, so the two compare as plain
    // strings.
    if (release.sha256.size() != 64 || !isLowerHex(release.sha256))
        malformed("pole \"sha256\" nie jest skrótem SHA-256 (64 małe cyfry szesnastkowe)");
    return release;
}

// Zero-padded decimal digits, whatever the locale.
std::string padded(long value, std::size_t width) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string digits(buffer, end);
    // Pads up to width but never cuts; e.g. 7 at width 2 gives 07, and 12345 at width 4 stays
    // 12345.
    return std::string(digits.size() < width ? width - digits.size() : 0, '0') + digits;
}

std::optional<int> digitsAt(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    const char* first = text.data() + at;
    const auto [end, error] = std::from_chars(first, first + count, value);
    // from_chars accepts a leading minus, so the digit check is what refuses a text such as -1.
    if (error != std::errc{} || end != first + count ||
        !std::all_of(first, first + count, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return value;
}

} // namespace

std::string metadataFileName(std::string_view channel) {
    return std::string(channel) + ".json";
}

std::string signatureFileName(std::string_view channel) {
    return std::string(channel) + ".json.sig";
}

std::string thisPlatform() {
#if defined(__linux__) && defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__linux__) && defined(__aarch64__)
    return "linux-arm64";
#elif defined(_WIN32)
    return "windows-x86_64";
#else
    return "unknown";
#endif
}

bool isPlainFileName(std::string_view name) {
    // A leading dot is refused, which rules out . and .. as names; slashes are outside the allowed
    // set, so the name cannot reach another folder.
    return !name.empty() && name.front() != '.' && name.size() <= 200 &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == '+' || c == '-';
           });
}

std::string utcText(std::chrono::sys_seconds time) {
    using namespace std::chrono;
    // floor, unlike truncation, keeps times before the epoch on the correct day, and the remainder
    // is the time of day.
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    return padded(int(date.year()), 4) + "-" + padded(unsigned(date.month()), 2) + "-" +
           padded(unsigned(date.day()), 2) + "T" + padded(clock.hours().count(), 2) + ":" +
           padded(clock.minutes().count(), 2) + ":" + padded(clock.seconds().count(), 2) + "Z";
}

std::optional<std::chrono::sys_seconds> parseUtcText(std::string_view text) {
    using namespace std::chrono;
    // The fixed 20-character layout is checked first, so each digitsAt below stays inside the
    // text.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    const auto y = digitsAt(text, 0, 4), mo = digitsAt(text, 5, 2), d = digitsAt(text, 8, 2);
    const auto h = digitsAt(text, 11, 2), mi = digitsAt(text, 14, 2), s = digitsAt(text, 17, 2);
    // Hours, minutes and seconds are range-checked here; month and day are left to ok(), which
    // also refuses a day past the month's end.
    if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59)
        return std::nullopt;
    const year_month_day date{year{*y}, month{unsigned(*mo)}, day{unsigned(*d)}};
    if (!date.ok())
        return std::nullopt;
    return sys_days{date} + hours{*h} + minutes{*mi} + seconds{*s};
}

UpdateMetadata parseMetadata(std::string_view bytes) {
    json root;
    try {
        // Any JSON syntax error becomes the same UpdateError as other malformed input.
        root = json::parse(bytes);
    } catch (const json::exception&) {
        malformed("to nie jest poprawny JSON");
    }
    if (!root.is_object())
        malformed("to nie jest obiekt JSON");
    UpdateMetadata metadata;
    metadata.app = textField(root, "app");
    metadata.channel = textField(root, "channel");
    metadata.metadataVersion = countField(root, "metadata_version");
    const auto expires = parseUtcText(textField(root, "expires"));
    if (!expires)
        malformed("pole \"expires\" nie ma postaci RRRR-MM-DDTGG:MM:SSZ");
    metadata.expires = *expires;
    const json& releases = field(root, "releases");
    if (!releases.is_array())
        malformed("pole \"releases\" nie jest listą");
    // One bad entry rejects the whole file; an empty list is accepted.
    for (const json& item : releases)
        metadata.releases.push_back(parseRelease(item));
    return metadata;
}

UpdateMetadata verifyMetadata(std::string_view bytes, std::string_view signatureText,
                              const MetadataExpectations& expected) {
    // Only trailing line ends are dropped, so a file ending in LF or CR LF still decodes; other
    // white space fails the strict decoder.
    while (!signatureText.empty() && (signatureText.back() == '\n' || signatureText.back() == '\r'))
        signatureText.remove_suffix(1);
    const auto signatureBytes = base64Decode(signatureText);
    Signature signature{};
    // A valid base64 text that decodes to anything but 64 bytes is still a broken signature.
    if (!signatureBytes || signatureBytes->size() != signature.size())
        throw UpdateError("plik podpisu metadanych jest uszkodzony");
    std::copy(signatureBytes->begin(), signatureBytes->end(), signature.begin());
    // The signature comes first, so bytes that fail it never reach the JSON parser.
    if (!verifySignature(bytes, signature, expected.key))
        throw UpdateError("podpis metadanych nie zgadza się z kluczem PUBLIC_KEY");
    UpdateMetadata metadata = parseMetadata(bytes);
    if (metadata.app != expected.app)
        throw UpdateError("metadane dotyczą innego programu (\"" + metadata.app + "\")");
    if (metadata.channel != expected.channel)
        throw UpdateError("metadane dotyczą innego kanału (\"" + metadata.channel + "\")");
    // Metadata that expires exactly now is already refused.
    if (metadata.expires <= expected.now)
        throw UpdateError("metadane wygasły " + utcText(metadata.expires));
    // An equal version passes and a lower one is refused, so an older signed file cannot be served
    // again.
    if (metadata.metadataVersion < expected.lowestVersion)
        throw UpdateError("metadane w wersji " + std::to_string(metadata.metadataVersion) +
                          " są starsze niż przyjęte wcześniej (wersja " +
                          std::to_string(expected.lowestVersion) + ")");
    return metadata;
}

std::string metadataText(const UpdateMetadata& metadata) {
    ordered_json releases = ordered_json::array();
    for (const ReleaseEntry& release : metadata.releases)
        releases.push_back({{"version", release.version},
                            {"platform", release.platform},
                            {"file", release.file},
                            {"size", release.size},
                            {"sha256", release.sha256}});
    const ordered_json root{{"app", metadata.app},
                            {"channel", metadata.channel},
                            {"metadata_version", metadata.metadataVersion},
                            {"expires", utcText(metadata.expires)},
                            {"releases", releases}};
    // ordered_json keeps insertion order, so fields come out as listed here rather than sorted.
    return root.dump(2) + "\n";
}

std::optional<ReleaseEntry> newestRelease(const UpdateMetadata& metadata, std::string_view version) {
    std::optional<ReleaseEntry> newest;
    for (const ReleaseEntry& release : metadata.releases) {
        // `version` must itself be valid, or compareVersions throws.
        if (release.platform != thisPlatform() || compareVersions(release.version, version) <= 0)
            continue;
        // Strictly greater keeps the first of equal versions; e.g. 1.3 listed before 1.3.0 yields
        // the 1.3 entry.
        if (!newest || compareVersions(release.version, newest->version) > 0)
            newest = release;
    }
    return newest;
}

} // namespace sonavel
