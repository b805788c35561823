/*
 * Tests the release tool: the secret key file used to sign releases, and publishing a build as a
 * package on a site folder with signed metadata. Publishing packs the build's bin folder without
 * deployment or operator files, runs the packaged program with --version and refuses the release
 * unless it reports the version being released, then writes the package, stable.json and its
 * signature. Each publication or re-signing raises the metadata version and sets its expiry from
 * the given time, and the site's metadata is read back and verified with the public key. Repeats,
 * a foreign key and malformed versions are refused, leaving the metadata version as it was.
 */
#include "release/release_keys.h"
#include "release/release_publish.h"
#include "support/temp_folder.h"
#include "support/update_support.h"
#include "update/update_error.h"

#include <cerrno>
#include <cstring>
#include <gmock/gmock.h>
#include <sys/stat.h>

namespace sonavel {
namespace {

using namespace testing_update;
using namespace std::chrono;
using std::filesystem::perms;
using testing::HasSubstr;

TEST(ReleaseKeys, SecretKeyFileIsPrivateNeverOverwrittenAndNeverInARepository) {
    test::TempFolder folder;
    // A fresh key pair, so no test depends on a stored key.
    const KeyPair pair = generateKeyPair();
    const auto file = folder.path() / "klucze" / "sonavel-release.key";
    std::filesystem::create_directories(file.parent_path());
    // The file gets owner-only permissions 0600, and reading it back yields the same public key.
    writeSecretKeyFile(file, pair.secretKey);
    EXPECT_EQ(std::filesystem::status(file).permissions(), perms(0600));
    EXPECT_EQ(readSecretKeyFile(file).publicKey(), pair.publicKey);
    // The setting is PUBLIC_KEY= followed by the base64 of the public key.
    EXPECT_EQ(publicKeySetting(pair.publicKey), "PUBLIC_KEY=" + base64Encode(pair.publicKey));

    // A second write to the same path is refused, and the first key stays readable afterwards.
    EXPECT_THAT([&] { writeSecretKeyFile(file, generateKeyPair().secretKey); },
                testing::ThrowsMessage<UpdateError>(HasSubstr("istniejącego klucza nie nadpisuję")));
    EXPECT_EQ(readSecretKeyFile(file).publicKey(), pair.publicKey);

    // A .git folder beside src makes repo a repository, so a key file under src is refused and
    // nothing is written.
    std::filesystem::create_directories(folder.path() / "repo" / ".git");
    std::filesystem::create_directories(folder.path() / "repo" / "src");
    EXPECT_THAT([&] { writeSecretKeyFile(folder.path() / "repo" / "src" / "k.key", pair.secretKey); },
                testing::ThrowsMessage<UpdateError>(HasSubstr("nie może leżeć w repozytorium git")));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "repo" / "src" / "k.key"));

    // Reading checks permissions as well: a file others can read is refused with a hint to run
    // chmod 600.
    std::filesystem::permissions(file, perms(0644));
    EXPECT_THAT([&] { readSecretKeyFile(file); },
                testing::ThrowsMessage<UpdateError>(HasSubstr("chmod 600")));
    std::string damaged = readWhole(file);
    // One character is swapped for A or B, whichever differs, and the permissions are set back to
    // 0600, so only the content check can fail.
    damaged[5] = damaged[5] == 'A' ? 'B' : 'A';
    writeFile(file, damaged, perms(0600));
    EXPECT_THAT([&] { readSecretKeyFile(file); },
                testing::ThrowsMessage<UpdateError>(HasSubstr("uszkodzony")));
}

class Publishing : public ::testing::Test {
protected:
    // The bin folder mixes what the package must hold, the programs, the report template and a
    // symlink, with what it must leave out: the release tool, sonavel.ini with its database URL,
    // and lastPath.txt.
    Publishing() {
        bin = folder.path() / "build" / "bin";
        writeFile(bin / "sonavel-inspect", "inspect", perms(0755));
        writeFile(bin / "sonavel-release", "release tool", perms(0755));
        writeFile(bin / "sonavel.ini", "DATABASE_URL=mysql://lab:tajne@db/wyniki\n", perms(0600));
        writeFile(bin / "reports/impedanceTubeAbs/lastPath.txt", "/dane");
        writeFile(bin / "reports/impedanceTubeAbs/latex/mainReport.tex", "tex");
        // A relative symlink, which the package keeps as a link rather than following it.
        std::filesystem::create_symlink("impedanceTubeAbs", bin / "reports/current");
        site = folder.path() / "site";
    }
    // The build's program says its version as a real build's does: the first line of --version.
    void programSays(const std::string& script) {
        // The program is a shell script, so each case decides what --version prints, its exit code
        // and how long it runs.
        writeFile(bin / "sonavel", "#!/bin/sh\n" + script + "\n", perms(0755));
    }
    ReleaseEntry publish(const std::string& version, const SecretKey& key) {
        // Prints the version only when the first argument is --version.
        programSays("[ \"$1\" = --version ] && echo " + version);
        return publishAsIs(version, key);
    }
    ReleaseEntry publishAsIs(const std::string& version, const SecretKey& key) {
        PublishRequest request;
        request.binFolder = bin;
        request.site = site;
        request.version = version;
        // Metadata expires 90 days after now; the program has one second to answer --version.
        request.validity = days{90};
        request.versionQueryLimit = seconds(1);
        return publishRelease(request, key, now);
    }
    UpdateMetadata published() const {
        MetadataExpectations expected;
        expected.key = keys.publicKey;
        expected.app = "Sonavel";
        expected.channel = "stable";
        expected.now = now;
        // Verification needs the matching public key, app name, channel and the current time.
        return verifyMetadata(readWhole(site / "stable.json"), readWhole(site / "stable.json.sig"), expected);
    }

    test::TempFolder folder;
    std::filesystem::path bin, site;
    KeyPair keys = generateKeyPair();
    // A fixed date, so expiry times compare as exact values.
    sys_seconds now = sys_days{2030y / 1 / 1};
};

TEST_F(Publishing, PackageHoldsTheProgramButNoDeploymentOrOperatorFiles) {
    const ReleaseEntry release = publish("1.3.0", keys.secretKey);
    // The package name carries the version and the platform.
    EXPECT_EQ(release.file, "sonavel-1.3.0-" + thisPlatform() + ".tar.gz");
    // Folders end with / and the link shows its target; the release tool, sonavel.ini and
    // lastPath.txt are absent.
    EXPECT_EQ(packageEntries(site / release.file),
              (std::vector<std::string>{"reports/", "reports/current -> impedanceTubeAbs",
                                        "reports/impedanceTubeAbs/", "reports/impedanceTubeAbs/latex/",
                                        "reports/impedanceTubeAbs/latex/mainReport.tex", "sonavel",
                                        "sonavel-inspect"}));
    const std::string bytes = readWhole(site / release.file);
    // The entry's size and SHA-256 are those of the package bytes on the site.
    EXPECT_EQ(release.size, bytes.size());
    EXPECT_EQ(release.sha256, sha256Hex(bytes));
    const UpdateMetadata metadata = published();
    EXPECT_EQ(metadata.metadataVersion, 1u);
    EXPECT_EQ(metadata.expires, now + days{90});
    ASSERT_EQ(metadata.releases.size(), 1u);
    EXPECT_EQ(metadata.releases[0].sha256, release.sha256);
}

TEST_F(Publishing, EachPublicationRaisesTheMetadataVersionAndRefusesRepeatsAndStrangers) {
    publish("1.3.0", keys.secretKey);
    // Versions compare by number, so 1.10.0 is newer than 1.3.0 and than 1.2.12.
    publish("1.10.0", keys.secretKey);
    UpdateMetadata metadata = published();
    EXPECT_EQ(metadata.metadataVersion, 2u);
    EXPECT_EQ(newestRelease(metadata, "1.2.12")->version, "1.10.0");

    EXPECT_THAT([&] { publish("1.10.0", keys.secretKey); },
                testing::ThrowsMessage<UpdateError>(HasSubstr("wersja 1.10.0 jest już wydana")));
    EXPECT_THAT([&] { publish("1.10.0.0", keys.secretKey); },
                testing::ThrowsMessage<UpdateError>(HasSubstr("jest już wydana")));
    // A key other than the one that signed the existing metadata fails the check of its signature.
    EXPECT_THAT([&] { publish("1.11", generateKeyPair().secretKey); },
                testing::ThrowsMessage<UpdateError>(HasSubstr("nie przechodzą sprawdzenia tym kluczem")));
    EXPECT_THAT([&] { publish("1.11-rc1", keys.secretKey); },
                testing::ThrowsMessage<UpdateError>(HasSubstr("nieprawidłowy numer wersji")));
    // None of the refusals raised the metadata version.
    EXPECT_EQ(published().metadataVersion, 2u);

    // Eighty days on, ten days before the 90-day expiry, re-signing sets a new expiry 30 days from
    // the new now and keeps both releases.
    now += days{80};
    metadata = resignMetadata(site, "Sonavel", "stable", days{30}, keys.secretKey, now);
    EXPECT_EQ(metadata.metadataVersion, 3u);
    EXPECT_EQ(published().expires, now + days{30});
    EXPECT_EQ(published().releases.size(), 2u);
}

// A package whose program reports another version would be offered again after every update: the
// program is asked before anything is written, and the release is refused unless it agrees.
TEST_F(Publishing, AProgramThatDoesNotReportTheReleasedVersionIsRefusedBeforeAnythingIsWritten) {
    publish("1.3.0", keys.secretKey);
    // Site contents before the refused publications; each case must leave them unchanged.
    const auto site0 = snapshot(site);
    const std::string program = (bin / "sonavel").string();
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string message;
    };
    const std::vector<Case> cases{
        {"an older build", [&] { programSays("echo 1.3.0"); },
         "program " + program + " podaje wersję \"1.3.0\", a wydawana jest 1.4.0: "},
        {"no version", [&] { programSays("echo"); }, "--version nic nie wypisało"},
        {"not a version", [&] { programSays("echo SONAVEL 1.4.0"); }, "podaje wersję \"SONAVEL 1.4.0\""},
        {"fails", [&] { programSays("echo 'Błąd: brak ekranu' >&2; exit 3"); },
         "--version zakończyło się kodem 3 (Błąd: brak ekranu)"},
        // A launcher that does not know --version: it waits for its window to be closed.
        {"never answers", [&] { programSays("sleep 600"); },
         "program " + program + " nie podał swojej wersji (--version) w ciągu 1 s; zatrzymano go"},
        {"not executable", [&] { writeFile(bin / "sonavel", "program", perms(0644)); },
         "brak programu sonavel, który pakiet musi zawierać: " + std::string(std::strerror(EACCES))},
        {"missing", [&] { std::filesystem::remove(bin / "sonavel"); },
         "brak programu sonavel, który pakiet musi zawierać: " + std::string(std::strerror(ENOENT))},
    };
    // The cases run in order on the same bin folder, each replacing the program or, last, removing
    // it.
    for (const Case& c : cases) {
        c.prepare();
        const auto start = steady_clock::now();
        EXPECT_THAT([&] { publishAsIs("1.4.0", keys.secretKey); },
                    testing::ThrowsMessage<UpdateError>(HasSubstr(c.message)))
            << c.name;
        // The ten-second bound shows a program that never answers was stopped near its one-second
        // limit, not waited out.
        EXPECT_LT(steady_clock::now() - start, seconds(10)) << c.name;
        EXPECT_EQ(snapshot(site), site0) << c.name;
    }
    // It runs without a display, so that an older program cannot open its window; and "1.4" is the
    // version 1.4.0 as the clients compare them.
    programSays("echo \"1.4$DISPLAY$WAYLAND_DISPLAY$QT_QPA_PLATFORM$SONAVEL_ANSWERS\"");
    EXPECT_EQ(publishAsIs("1.4.0", keys.secretKey).version, "1.4.0");
}

} // namespace
} // namespace sonavel
