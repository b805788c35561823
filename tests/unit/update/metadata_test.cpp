/*
 * Tests the pieces that make signed update metadata trustworthy: numeric version comparison, the
 * PUBLIC_KEY text form, UTC timestamps, the signature and content checks in verifyMetadata, and
 * the on-disk memory of the highest metadata counter accepted. The SignedMetadata fixture builds a
 * metadata record, plus the expectations a client brings to it, with a fresh key pair for each
 * test. Each refusal case changes one thing and checks that the error text names that reason.
 * MetadataState is exercised on a real file in a temporary folder, and fresh objects reopen it to
 * show the values persist.
 */
#include "support/temp_folder.h"
#include "support/update_support.h"
#include "update/client_config.h"
#include "update/metadata_state.h"
#include "update/update_metadata.h"
#include "update/version_compare.h"

#include <gmock/gmock.h>

namespace sonavel {
namespace {

using namespace std::chrono;
using testing::HasSubstr;

// Parts compare as integers from left to right, missing trailing parts count as zero, and leading
// zeros are ignored: 1.2.12 is below 1.10.0 because 2 < 10 in the second part, and 1.2 equals
// 1.2.0.
TEST(VersionOrder, ComparesPartByPartAsNumbers) {
    struct Case {
        const char* left;
        const char* right;
        std::strong_ordering expected;
    };
    const Case cases[] = {
        {"1.2.12", "1.10.0", std::strong_ordering::less},  {"1.10.0", "1.9.9", std::strong_ordering::greater},
        {"1.2.12", "1.2.12", std::strong_ordering::equal}, {"1.2", "1.2.0", std::strong_ordering::equal},
        {"1.2.0.1", "1.2", std::strong_ordering::greater}, {"2", "10", std::strong_ordering::less},
        {"1.02", "1.2", std::strong_ordering::equal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compareVersions(c.left, c.right), c.expected) << c.left << " vs " << c.right;
}

TEST(VersionOrder, OnlyDigitsBetweenSingleDotsAreVersions) {
    // Each bad form breaks one rule: an empty part from a leading, trailing or doubled dot, a
    // non-digit character (including a sign, a letter or a space), or a single part too large for
    // unsigned long.
    for (const char* bad :
         {"", "1.", ".1", "1..2", "1.2a", "v1.2", "1.-2", "1 .2", "99999999999999999999999"})
        EXPECT_FALSE(versionParts(bad)) << bad;
    EXPECT_EQ(versionParts("1.2.12"), (std::vector<unsigned long>{1, 2, 12}));
}

TEST(PublicKeySetting, OnlyFortyThreeCharactersOfUnpaddedBase64Pass) {
    const KeyPair pair = generateKeyPair();
    const std::string good = base64Encode(pair.publicKey);
    // 32 key bytes are 256 bits, and unpadded base64 needs ceil(256/6) = 43 characters; the last
    // one carries 4 key bits and 2 spare ones.
    ASSERT_EQ(good.size(), 43u);
    EXPECT_EQ(decodePublicKey(good), pair.publicKey);

    // The last character carries two unused bits: set, they make a text that is no key's form.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string trailingBits = good;
    // In a valid 43rd character the two spare low bits are zero, so its alphabet index is a
    // multiple of 4 and OR-ing in 1 always gives a different character. The decoder has to refuse
    // that character rather than ignore the spare bits.
    trailingBits.back() = alphabet[alphabet.find(good.back()) | 1];
    // Refused forms include the empty text, 42 characters, added padding, a 44th character, a
    // leading space, a character outside the alphabet, and the encoded form of a Signature.
    for (const std::string& bad :
         {std::string(), good.substr(0, 42), good + "=", good + "A", " " + good, good.substr(0, 42) + "*",
          std::string(43, '!'), trailingBits, base64Encode(Signature{})}) {
        // Each bad text must throw ConfigError; a normal return is reported together with the text
        // that got through.
        try {
            decodePublicKey(bad);
            ADD_FAILURE() << "accepted \"" << bad << "\"";
        } catch (const ConfigError& error) {
            EXPECT_THAT(error.what(), HasSubstr("PUBLIC_KEY musi mieć postać 43 znaków base64")) << bad;
        }
    }
}

TEST(UtcText, RoundTripsAndRefusesOtherForms) {
    const sys_seconds time = sys_days{2026y / 3 / 7} + 5h + 4min + 3s;
    EXPECT_EQ(utcText(time), "2026-03-07T05:04:03Z");
    EXPECT_EQ(parseUtcText("2026-03-07T05:04:03Z"), time);
    // Only the exact YYYY-MM-DDTHH:MM:SSZ form with a real calendar day passes. A space instead of
    // T, a missing Z, a day the month does not have, hour 24, an unpadded month or day, and a
    // numeric offset are all refused.
    for (const char* bad : {"2026-03-07 05:04:03Z", "2026-03-07T05:04:03", "2026-02-30T00:00:00Z",
                            "2026-03-07T24:00:00Z", "2026-3-7T05:04:03Z", "2026-03-07T05:04:03+01:00"})
        EXPECT_FALSE(parseUtcText(bad)) << bad;
}

// Metadata for app Sonavel on channel stable, with counter 4 and an expiry 30 days after now. The
// expectations hold what a client demands: the fixture's public key, the same app and channel, the
// current time and the lowest counter it will still accept.
class SignedMetadata : public ::testing::Test {
protected:
    SignedMetadata() {
        metadata.app = "Sonavel";
        metadata.channel = "stable";
        metadata.metadataVersion = 4;
        metadata.expires = now + days{30};
        // 9.0.0 is the highest number but belongs to another platform, so a lookup that ignored
        // the platform would wrongly pick it.
        metadata.releases = {{"1.10.0", thisPlatform(), "sonavel-1.10.0.tar.gz", 10, std::string(64, 'a')},
                             {"1.3.0", thisPlatform(), "sonavel-1.3.0.tar.gz", 10, std::string(64, 'b')},
                             {"9.0.0", "other-platform", "sonavel-9.0.0.tar.gz", 10, std::string(64, 'c')}};
        expected.key = pair.publicKey;
        expected.app = "Sonavel";
        expected.channel = "stable";
        expected.now = now;
        expected.lowestVersion = 4;
    }
    // Signs exactly these bytes with the fixture's secret key and returns the base64 text of the
    // signature.
    std::string signatureOf(const std::string& text) const {
        return base64Encode(signMessage(text, pair.secretKey));
    }

    // A fixed now keeps the expiry comparisons independent of the real clock.
    const sys_seconds now = sys_days{2030y / 1 / 1};
    KeyPair pair = generateKeyPair();
    UpdateMetadata metadata;
    MetadataExpectations expected;
};

TEST_F(SignedMetadata, ValidFileGivesTheNewestReleaseForThisPlatform) {
    const std::string text = metadataText(metadata);
    // The trailing newline on the signature text is accepted, as the last line of a signature file
    // would have one.
    const UpdateMetadata verified = verifyMetadata(text, signatureOf(text) + "\n", expected);
    EXPECT_EQ(verified.metadataVersion, 4u);
    EXPECT_EQ(verified.expires, metadata.expires);
    ASSERT_EQ(verified.releases.size(), 3u);
    // newestRelease returns the highest release for this platform above the running version, or
    // nothing. From 1.2.12 and from 1.3.0 it is 1.10.0, from 1.10.0 it is nothing, and 9.0.0 never
    // qualifies.
    EXPECT_EQ(newestRelease(verified, "1.2.12")->version, "1.10.0");
    EXPECT_EQ(newestRelease(verified, "1.3.0")->file, "sonavel-1.10.0.tar.gz");
    EXPECT_FALSE(newestRelease(verified, "1.10.0"));
}

TEST_F(SignedMetadata, EveryBrokenPromiseIsRefusedWithItsReason) {
    const std::string text = metadataText(metadata);
    const std::string signature = signatureOf(text);
    std::string tampered = text;
    // Turns the first 1 of the first 1.10.0 into 2 while the original signature is kept, so only
    // the signature check can catch it.
    tampered[tampered.find("1.10.0")] = '2';
    UpdateMetadata otherChannel = metadata;
    otherChannel.channel = "beta";
    const std::string betaText = metadataText(otherChannel);
    UpdateMetadata otherApp = metadata;
    otherApp.app = "Inny";
    const std::string otherAppText = metadataText(otherApp);
    MetadataExpectations later = expected;
    // now equal to expires must already count as expired, so the cutoff is the expiry instant
    // itself, not only the time after it.
    later.now = metadata.expires;
    MetadataExpectations replayed = expected;
    // A lowest accepted counter of 5, above the file's 4, stands for an older but validly signed
    // file offered again after a newer one was seen.
    replayed.lowestVersion = 5;
    MetadataExpectations wrongKey = expected;
    wrongKey.key = generateKeyPair().publicKey;

    struct Case {
        const char* name;
        std::string bytes;
        std::string signature;
        MetadataExpectations expected;
        const char* reason;
    };
    // A signature cut short or not in base64 is reported as a damaged signature file, apart from a
    // well-formed signature that does not match the bytes or the key.
    const std::vector<Case> cases{
        {"one byte changed", tampered, signature, expected, "podpis metadanych nie zgadza się"},
        {"another key", text, signature, wrongKey, "podpis metadanych nie zgadza się"},
        {"signature cut short", text, signature.substr(0, 80), expected,
         "plik podpisu metadanych jest uszkodzony"},
        {"signature not base64", text, std::string(86, '%'), expected,
         "plik podpisu metadanych jest uszkodzony"},
        {"expired", text, signature, later, "metadane wygasły 2030-01-31T00:00:00Z"},
        {"older than accepted", text, signature, replayed,
         "metadane w wersji 4 są starsze niż przyjęte wcześniej"},
        {"other channel", betaText, signatureOf(betaText), expected, "innego kanału"},
        {"other program", otherAppText, signatureOf(otherAppText), expected, "innego programu"},
    };
    for (const Case& c : cases) {
        try {
            verifyMetadata(c.bytes, c.signature, c.expected);
            ADD_FAILURE() << c.name << " accepted";
        } catch (const UpdateError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.reason)) << c.name;
        }
    }
}

TEST_F(SignedMetadata, SignedButMalformedContentIsRefused) {
    const std::string release =
        R"({"version": "1.3.0", "platform": "linux-x86_64", "file": "p.tar.gz", "size": 1, )"
        R"("sha256": ")" +
        std::string(64, 'a') + R"("})";
    // Builds a whole metadata text around a releases array. The counter is inserted raw, so it can
    // be given a negative number or a quoted string.
    const auto document = [](const std::string& releases, const std::string& counter = "1") {
        return R"({"app": "Sonavel", "channel": "stable", "metadata_version": )" + counter +
               R"(, "expires": "2031-01-01T00:00:00Z", "releases": [)" + releases + "]}";
    };
    // Replaces the first occurrence of one piece in the single valid release and wraps the result,
    // so each case differs from the accepted document by one field.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = release;
        text.replace(text.find(from), from.size(), to);
        return document(text);
    };
    // Counter 1 must pass here, so the lowest accepted counter is lowered to 0.
    expected.lowestVersion = 0;
    // The unchanged document passes, so each case below is refused only because of its one edit.
    ASSERT_NO_THROW(verifyMetadata(document(release), signatureOf(document(release)), expected));
    // Every case is properly signed, so only the content checks can refuse it: text that is not
    // JSON, a negative or quoted counter, a file name with a path or a leading dot, a non-numeric
    // version part, a fractional size, an uppercase hex digest, and a missing platform.
    const std::pair<std::string, const char*> cases[] = {
        {"not json", "to nie jest poprawny JSON"},
        {document(release, "-1"), "metadata_version"},
        {document(release, "\"7\""), "metadata_version"},
        {replaced("\"p.tar.gz\"", "\"../p.tar.gz\""), "niedozwolona nazwa pliku pakietu"},
        {replaced("\"p.tar.gz\"", "\".hidden\""), "niedozwolona nazwa pliku pakietu"},
        {replaced("\"1.3.0\"", "\"1.3-beta\""), "nieprawidłowy numer wersji"},
        {replaced("\"size\": 1", "\"size\": 1.5"), "\"size\""},
        {replaced(std::string(64, 'a'), std::string(64, 'A')), "sha256"},
        {replaced(", \"platform\": \"linux-x86_64\"", ""), "brak pola \"platform\""},
    };
    for (const auto& [text, reason] : cases) {
        try {
            verifyMetadata(text, signatureOf(text), expected);
            ADD_FAILURE() << "accepted " << text;
        } catch (const UpdateError& error) {
            EXPECT_THAT(error.what(), HasSubstr(reason)) << text;
        }
    }
}

// MetadataState keeps the highest counter recorded per key. Recording 3 after 7 leaves 7, and the
// separate keys do not affect each other.
TEST(MetadataMemory, KeepsTheHighestVersionPerKeyAndNeverForgetsSilently) {
    test::TempFolder folder;
    const auto file = folder.path() / "state" / "update-state.json";
    const MetadataState state(file);
    // An unknown key reads as 0, so any counter is accepted the first time.
    EXPECT_EQ(state.highestAccepted("stable K"), 0u);
    state.recordAccepted("stable K", 7);
    state.recordAccepted("stable K", 3);
    state.recordAccepted("stable L", 2);
    // New MetadataState objects on the same file read back what the first one wrote, so the values
    // live on disk.
    EXPECT_EQ(MetadataState(file).highestAccepted("stable K"), 7u);
    EXPECT_EQ(MetadataState(file).highestAccepted("stable L"), 2u);
    // The file is readable and writable by its owner only, and its folder is created when missing
    // with no other file left beside it.
    EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0600));
    EXPECT_EQ(testing_update::namesIn(file.parent_path()), std::vector<std::string>{"update-state.json"});

    // A damaged file would start the count from zero again: an error, and the file stays for a look.
    for (const std::string damaged : {"{zepsute", "[7]", "{\"stable K\": -1}", "{\"stable K\": \"7\"}"}) {
        testing_update::writeFile(file, damaged);
        EXPECT_THAT([&] { state.highestAccepted("stable K"); },
                    testing::ThrowsMessage<UpdateError>(HasSubstr(file.string() + ": jest uszkodzony")))
            << damaged;
        EXPECT_THAT([&] { state.recordAccepted("stable K", 8); },
                    testing::ThrowsMessage<UpdateError>(HasSubstr("jest uszkodzony")))
            << damaged;
        // Neither the failed read nor the failed write replaced the damaged content.
        EXPECT_EQ(testing_update::readWhole(file), damaged);
    }
    // An empty path, as used when there is nowhere to keep state, is refused when the object is
    // constructed.
    EXPECT_THAT([] { MetadataState{std::filesystem::path()}; },
                testing::ThrowsMessage<UpdateError>(HasSubstr("nie ma gdzie zapisać jej stanu")));
}

} // namespace
} // namespace sonavel
