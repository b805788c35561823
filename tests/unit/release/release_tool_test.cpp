#include "release/release_keys.h"
#include "release/release_publish.h"
#include "support/temp_folder.h"
#include "support/update_support.h"
#include "update/update_error.h"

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
    const KeyPair pair = generateKeyPair();
    const auto file = folder.path() / "klucze" / "sonavel-release.key";
    std::filesystem::create_directories(file.parent_path());
    writeSecretKeyFile(file, pair.secretKey);
    EXPECT_EQ(std::filesystem::status(file).permissions(), perms(0600));
    EXPECT_EQ(readSecretKeyFile(file).publicKey(), pair.publicKey);
    EXPECT_EQ(publicKeySetting(pair.publicKey), "PUBLIC_KEY=" + base64Encode(pair.publicKey));

    EXPECT_THAT([&] { writeSecretKeyFile(file, generateKeyPair().secretKey); },
                testing::ThrowsMessage<UpdateError>(HasSubstr("istniejącego klucza nie nadpisuję")));
    EXPECT_EQ(readSecretKeyFile(file).publicKey(), pair.publicKey);

    std::filesystem::create_directories(folder.path() / "repo" / ".git");
    std::filesystem::create_directories(folder.path() / "repo" / "src");
    EXPECT_THAT([&] { writeSecretKeyFile(folder.path() / "repo" / "src" / "k.key", pair.secretKey); },
                testing::ThrowsMessage<UpdateError>(HasSubstr("nie może leżeć w repozytorium git")));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "repo" / "src" / "k.key"));

    std::filesystem::permissions(file, perms(0644));
    EXPECT_THAT([&] { readSecretKeyFile(file); },
                testing::ThrowsMessage<UpdateError>(HasSubstr("chmod 600")));
    std::string damaged = readWhole(file);
    damaged[5] = damaged[5] == 'A' ? 'B' : 'A';
    writeFile(file, damaged, perms(0600));
    EXPECT_THAT([&] { readSecretKeyFile(file); },
                testing::ThrowsMessage<UpdateError>(HasSubstr("uszkodzony")));
}

class Publishing : public ::testing::Test {
protected:
    Publishing() {
        bin = folder.path() / "build" / "bin";
        writeFile(bin / "sonavel", "program", perms(0755));
        writeFile(bin / "sonavel-inspect", "inspect", perms(0755));
        writeFile(bin / "sonavel-release", "release tool", perms(0755));
        writeFile(bin / "sonavel.ini", "DATABASE_URL=mysql://lab:tajne@db/wyniki\n", perms(0600));
        writeFile(bin / "reports/impedanceTubeAbs/lastPath.txt", "/dane");
        writeFile(bin / "reports/impedanceTubeAbs/latex/mainReport.tex", "tex");
        std::filesystem::create_symlink("impedanceTubeAbs", bin / "reports/current");
        site = folder.path() / "site";
    }
    ReleaseEntry publish(const std::string& version, const SecretKey& key) {
        PublishRequest request;
        request.binFolder = bin;
        request.site = site;
        request.version = version;
        request.validity = days{90};
        return publishRelease(request, key, now);
    }
    UpdateMetadata published() const {
        MetadataExpectations expected;
        expected.key = keys.publicKey;
        expected.app = "Sonavel";
        expected.channel = "stable";
        expected.now = now;
        return verifyMetadata(readWhole(site / "stable.json"), readWhole(site / "stable.json.sig"), expected);
    }

    test::TempFolder folder;
    std::filesystem::path bin, site;
    KeyPair keys = generateKeyPair();
    sys_seconds now = sys_days{2030y / 1 / 1};
};

TEST_F(Publishing, PackageHoldsTheProgramButNoDeploymentOrOperatorFiles) {
    const ReleaseEntry release = publish("1.3.0", keys.secretKey);
    EXPECT_EQ(release.file, "sonavel-1.3.0-" + thisPlatform() + ".tar.gz");
    EXPECT_EQ(packageEntries(site / release.file),
              (std::vector<std::string>{"reports/", "reports/current -> impedanceTubeAbs",
                                        "reports/impedanceTubeAbs/", "reports/impedanceTubeAbs/latex/",
                                        "reports/impedanceTubeAbs/latex/mainReport.tex", "sonavel",
                                        "sonavel-inspect"}));
    const std::string bytes = readWhole(site / release.file);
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
    publish("1.10.0", keys.secretKey);
    UpdateMetadata metadata = published();
    EXPECT_EQ(metadata.metadataVersion, 2u);
    EXPECT_EQ(newestRelease(metadata, "1.2.12")->version, "1.10.0");

    EXPECT_THAT([&] { publish("1.10.0", keys.secretKey); },
                testing::ThrowsMessage<UpdateError>(HasSubstr("wersja 1.10.0 jest już wydana")));
    EXPECT_THAT([&] { publish("1.10.0.0", keys.secretKey); },
                testing::ThrowsMessage<UpdateError>(HasSubstr("jest już wydana")));
    EXPECT_THAT([&] { publish("1.11", generateKeyPair().secretKey); },
                testing::ThrowsMessage<UpdateError>(HasSubstr("nie przechodzą sprawdzenia tym kluczem")));
    EXPECT_THAT([&] { publish("1.11-rc1", keys.secretKey); },
                testing::ThrowsMessage<UpdateError>(HasSubstr("nieprawidłowy numer wersji")));
    EXPECT_EQ(published().metadataVersion, 2u);

    now += days{80};
    metadata = resignMetadata(site, "Sonavel", "stable", days{30}, keys.secretKey, now);
    EXPECT_EQ(metadata.metadataVersion, 3u);
    EXPECT_EQ(published().expires, now + days{30});
    EXPECT_EQ(published().releases.size(), 2u);
}

} // namespace
} // namespace sonavel
