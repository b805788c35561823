#include "e2e/update/programs.h"
#include "support/temp_folder.h"

#include <chrono>
#include <gmock/gmock.h>

namespace sonavel {
namespace {

using namespace testing_update;
using namespace e2e_update;
using testing::HasSubstr;
using testing::StartsWith;

// A maintainer's release: a signing key made by sonavel-release, and a release of `version`
// published by it from a build folder into an update site folder.
class PublishedRelease : public ::testing::Test {
protected:
    // keygen prints PUBLIC_KEY=... as its first line. That line is kept for the ini and for
    // matching publish's output, and the private key file must be readable and writable by its
    // owner only.
    void makeKey() {
        fs::create_directories(scratch.path() / "keys");
        const Finished made = runProgram(binFolder / "sonavel-release", {"keygen", key().c_str()},
                                         isolatedEnvironment(scratch.path()));
        ASSERT_EQ(made.exitCode, 0) << made.err;
        ASSERT_THAT(made.out, StartsWith("PUBLIC_KEY="));
        publicKeyLine = made.out.substr(0, made.out.find('\n'));
        EXPECT_EQ(fs::status(key()).permissions(), fs::perms(0600));
    }
    // The success message must name the version in the stable channel, and the public key line
    // from makeKey must be echoed, so makeKey has to run first.
    void publish(const fs::path& build, const std::string& version) {
        const Finished published =
            runProgram(binFolder / "sonavel-release",
                       {"publish", "--key", key().c_str(), "--site", site().c_str(), "--bin", build.c_str(),
                        "--version", QString::fromStdString(version)},
                       isolatedEnvironment(scratch.path()));
        ASSERT_EQ(published.exitCode, 0) << published.err;
        EXPECT_THAT(published.out, HasSubstr("Wydano Sonavel " + version + " w kanale stable"));
        EXPECT_THAT(published.out, HasSubstr(publicKeyLine));
    }
    // An installation of the 1.0.0 probe, configured for `url` in its sonavel.ini.
    fs::path installProbe(const std::string& url) {
        // The ini holds a comment line, the URL and the key line, with owner-only permissions.
        // lastPath.txt and old.tex stand for local state and for a report file that an update
        // should keep or replace.
        const fs::path folder = scratch.path() / "programs" / "sonavel";
        fs::create_directories(folder);
        fs::copy_file(testsFolder / "update_probe_1_0_0", folder / "sonavel");
        writeFile(folder / "sonavel.ini", "# wdrożenie\nUPDATE_URLS=" + url + "\n" + publicKeyLine + "\n",
                  fs::perms(0600));
        writeFile(folder / "reports/impedanceTubeAbs/lastPath.txt", "/dane/pomiary/LA-7");
        writeFile(folder / "reports/impedanceTubeAbs/latex/old.tex", "stary");
        return folder;
    }
    fs::path key() const { return scratch.path() / "keys" / "sonavel-release.key"; }
    fs::path site() const { return scratch.path() / "site"; }

    // Every folder the tests create lives under this scratch folder: keys, site, build, programs,
    // config and state.
    test::TempFolder scratch;
    std::string publicKeyLine;
};

TEST_F(PublishedRelease, AnInstallationUpdatesItselfAndRestartsIntoTheNewVersion) {
    makeKey();
    const fs::path build = scratch.path() / "build" / "bin";
    fs::create_directories(build);
    fs::copy_file(testsFolder / "update_probe_2_0_0", build / "sonavel");
    writeFile(build / "reports/impedanceTubeAbs/latex/new.tex", "nowy");
    publish(build, "2.0.0");
    // HttpSite serves the site folder over HTTP, and installProbe gets its URL.
    HttpSite server(site());
    const fs::path installation = installProbe(server.url());

    // The trailing "\n" answers the y/n prompt with an empty line, so the default [y] applies and
    // the update goes ahead.
    const Finished run = runProgram(installation / "sonavel", {"--alfa", "zażółć gęślą"},
                                    isolatedEnvironment(scratch.path()), "\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The prompt ends without a newline and is followed by a progress bar redrawn with "\r",
    // starting at 0%.
    EXPECT_THAT(run.out,
                StartsWith("SONAVEL 1.0.0 --alfa zażółć gęślą\nUpdate avalible\n"
                           "Would you like to start an update y/n [y]:\r[--------------------]   0%"));
    // After the download the new version starts with the same arguments, the non-ASCII one
    // included, and finds nothing newer.
    EXPECT_THAT(run.out, HasSubstr("  pobrano i sprawdzono\nExtracting update and restarting...\n"
                                   "SONAVEL 2.0.0 --alfa zażółć gęślą\nNo updates avalible\nmain window\n"));
    // find equals rfind only if "main window" appears once, so the 1.0.0 process must not carry on
    // after handing over.
    EXPECT_EQ(run.out.find("main window"), run.out.rfind("main window")) << "the old version went on";

    EXPECT_EQ(readWhole(installation / "sonavel"), readWhole(testsFolder / "update_probe_2_0_0"));
    // snapshot maps each path to its contents, with "/" for folders. old.tex is gone and new.tex
    // has arrived, while lastPath.txt survives the update.
    EXPECT_EQ(snapshot(installation / "reports"), (std::map<std::string, std::string>{
                                                      {"impedanceTubeAbs", "/"},
                                                      {"impedanceTubeAbs/lastPath.txt", "/dane/pomiary/LA-7"},
                                                      {"impedanceTubeAbs/latex", "/"},
                                                      {"impedanceTubeAbs/latex/new.tex", "nowy"},
                                                  }));
    EXPECT_THAT(readWhole(installation / "sonavel.ini"), HasSubstr(publicKeyLine));
    // The new version's start removed the backup of the old one.
    EXPECT_EQ(namesIn(installation.parent_path()),
              (std::vector<std::string>{".sonavel.sonavel-update.lock", "sonavel"}));
}

TEST_F(PublishedRelease, TheDebugFormWaitsAfterTheDownloadAndGoesOnWithTheOldVersion) {
    makeKey();
    const fs::path build = scratch.path() / "build" / "bin";
    fs::create_directories(build);
    fs::copy_file(testsFolder / "update_probe_2_0_0", build / "sonavel");
    publish(build, "2.0.0");
    const fs::path installation = installProbe("file://" + site().string());
    // The whole installation is recorded so that the debug run can be shown to leave every file as
    // it was.
    const auto before = snapshot(installation);

    const auto start = std::chrono::steady_clock::now();
    const Finished run =
        runProgram(installation / "sonavel", {"--debug"}, isolatedEnvironment(scratch.path()), "\n");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.out, StartsWith("SONAVEL 1.0.0 --debug\nUpdate avalible\n"));
    // The output ends with the old version's "main window" and has no 2.0.0 banner, so no restart
    // happened.
    EXPECT_THAT(run.out, testing::EndsWith(
                             "  pobrano i sprawdzono\nExtracting update and restarting...\nmain window\n"));
    // The debug form pauses after the download, so the run must take at least ten seconds.
    EXPECT_GE(waited, std::chrono::seconds(10));
    EXPECT_EQ(snapshot(installation), before);
    EXPECT_EQ(namesIn(installation.parent_path()),
              (std::vector<std::string>{".sonavel.sonavel-update.lock", "sonavel"}));
}

// The real launcher: its banner, then the check's one line, before its window.
TEST_F(PublishedRelease, TheLauncherChecksBeforeItsWindowAndItsVersionIsTheReleaseToolsVersion) {
    const Finished version =
        runProgram(binFolder / "sonavel-release", {"version"}, isolatedEnvironment(scratch.path()));
    ASSERT_EQ(version.exitCode, 0);
    makeKey();
    // The program answers --version as sonavel-release asks it.
    const fs::path launcher = binFolder / "sonavel";
    const Finished reported = runProgram(launcher, {"--version"}, isolatedEnvironment(scratch.path()));
    EXPECT_EQ(reported.exitCode, 0) << reported.err;
    // The launcher's --version output must match sonavel-release version exactly, trailing newline
    // included.
    EXPECT_EQ(reported.out, version.out);
    // A release of the very version the launcher is: nothing newer for it.
    const fs::path build = scratch.path() / "build" / "bin";
    // A shell script that echoes the version is enough as the build's program, because publish
    // only asks it for its version. version.out already ends the echo line.
    writeFile(build / "sonavel", "#!/bin/sh\necho " + version.out, fs::perms(0755));
    publish(build, version.out.substr(0, version.out.find('\n')));

    QProcessEnvironment environment = isolatedEnvironment(scratch.path());
    // Without UPDATE_URLS the check's one line reports that update checking is disabled.
    EXPECT_EQ(launcherFirstLines(launcher, environment, 2),
              "SONAVEL " + version.out + "Sprawdzanie aktualizacji wyłączone: nie ustawiono UPDATE_URLS\n");
    environment.insert("UPDATE_URLS", QString::fromStdString("file://" + site().string()));
    // PUBLIC_KEY takes only the value after "PUBLIC_KEY=", for example "abc" from
    // "PUBLIC_KEY=abc".
    environment.insert("PUBLIC_KEY",
                       QString::fromStdString(publicKeyLine.substr(std::string("PUBLIC_KEY=").size())));
    // The site holds a release of the launcher's own version, so the check finds no update.
    EXPECT_EQ(launcherFirstLines(launcher, environment, 2),
              "SONAVEL " + version.out + "No updates avalible\n");
}

// Sites that accept and never answer hold the launcher's window back by the check's 5 s at most,
// however many addresses there are.
TEST_F(PublishedRelease, TheLauncherShowsItsWindowWithinFiveSecondsWhenNoSiteAnswers) {
    makeKey();
    // Each SilentServer accepts connections and never answers.
    SilentServer silent;
    SilentServer silentToo;
    QProcessEnvironment environment = isolatedEnvironment(scratch.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // The two addresses are passed in one variable, separated by a space.
    environment.insert("UPDATE_URLS", QString::fromStdString(silent.url() + " " + silentToo.url()));
    environment.insert("PUBLIC_KEY",
                       QString::fromStdString(publicKeyLine.substr(std::string("PUBLIC_KEY=").size())));
    ChildProcess launcher({}, environment, {.program = binFolder / "sonavel"});
    EXPECT_THAT(launcher.firstLines(1), StartsWith("SONAVEL "));
    const auto banner = std::chrono::steady_clock::now();
    // The check's one line comes right before the window is shown: the limit, and what a loaded
    // machine needs on top of it.
    const std::string line = launcher.firstLines(1, std::chrono::seconds(5) + std::chrono::seconds(3));
    EXPECT_LT(std::chrono::steady_clock::now() - banner, std::chrono::seconds(8));
    // The reported failure is for the stable.json of the last listed address.
    EXPECT_THAT(line, StartsWith("Nie można sprawdzić aktualizacji: " + silentToo.url() + "stable.json: "));
    EXPECT_FALSE(launcher.ended()) << "the launcher runs its window";
    launcher.stop();
}

// The tool asks the program it packs for its version: a release built from an older program is
// refused, and the site stays as it was.
TEST_F(PublishedRelease, ThePublishToolRefusesAProgramOfAnotherVersion) {
    makeKey();
    const fs::path build = scratch.path() / "build" / "bin";
    fs::create_directories(build);
    fs::copy_file(testsFolder / "update_probe_2_0_0", build / "sonavel");
    // The probe in the build reports 2.0.0, but 2.1.0 is asked for.
    const Finished refused = runProgram(binFolder / "sonavel-release",
                                        {"publish", "--key", key().c_str(), "--site", site().c_str(), "--bin",
                                         build.c_str(), "--version", "2.1.0"},
                                        isolatedEnvironment(scratch.path()));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_THAT(refused.err, HasSubstr("sonavel-release: program " + (build / "sonavel").string() +
                                       " podaje wersję \"2.0.0\", a wydawana jest 2.1.0"));
    // The site folder is not even created after the refusal.
    EXPECT_FALSE(fs::exists(site()));
    // Publishing the same build as 2.0.0 then succeeds, so the refusal left nothing in the way.
    publish(build, "2.0.0");
}

} // namespace
} // namespace sonavel
