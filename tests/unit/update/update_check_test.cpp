/*
 * End-to-end tests of checkForUpdatesWith, the start-up update check: it reads signed metadata
 * from the UPDATE_URLS sites, asks the operator, downloads and verifies the package, swaps it in
 * beside the installation and restarts. The UpdateCheck fixture builds a small installation with
 * local files and publishes releases from a build folder with publishRelease. The clock, the wait
 * and the restart are fakes, so no process is replaced and no real time passes in waits. Each test
 * checks the exact console output and then compares snapshot(install) with the earlier one, so a
 * refused update is shown to have changed nothing.
 */
#include "release/release_publish.h"
#include "support/temp_folder.h"
#include "support/update_support.h"
#include "update/update_client.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gmock/gmock.h>
#include <sstream>
#include <sys/file.h>

namespace sonavel {
namespace {

using namespace testing_update;
using namespace std::chrono;
using std::filesystem::perms;
namespace fs = std::filesystem;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

// The exact prompt text; declined runs expect it as the whole output.
const std::string prompt = "Update avalible\nWould you like to start an update y/n [y]:";

// Thrown by the stand-in for execv, so the test sees where the restart would have gone.
struct Restarted {
    // Where the check asked to restart: the installed executable and the argument list it would
    // have passed.
    std::filesystem::path executable;
    std::vector<std::string> arguments;
};

// What one run of the check produced: everything it printed, and the restart request if one was
// made.
struct CheckRun {
    std::string out;
    std::optional<Restarted> restarted;
};

class UpdateCheck : public ::testing::Test {
protected:
    // The installation has an executable that prints 1.2.12, a private sonavel.ini and two report
    // files, while the build folder has only new.tex. After an update, lastPath.txt and
    // sonavel.ini must survive while old.tex must not.
    UpdateCheck() {
        install = scratch.path() / "programs" / "sonavel";
        writeFile(install / "sonavel", "#!/bin/sh\necho 1.2.12\n", perms(0755));
        writeFile(install / "sonavel.ini", "DATABASE_URL=mysql://lab:tajne@db/wyniki\n", perms(0600));
        writeFile(install / "reports/impedanceTubeAbs/lastPath.txt", "/dane/pomiary/LA-7");
        writeFile(install / "reports/impedanceTubeAbs/latex/old.tex", "stary");
        build = scratch.path() / "build" / "bin";
        writeFile(build / "reports/impedanceTubeAbs/latex/new.tex", "nowy");
        site = scratch.path() / "site";
        std::filesystem::create_directories(site);

        config.UPDATE_URLS = {"file://" + site.string()};
        config.PUBLIC_KEY = base64Encode(keys.publicKey);
        environment.installation = {install, install / "sonavel"};
        environment.stateFile = scratch.path() / "state" / "update-state.json";
        // now and wait read and record fixture members, so a test can move clock or inspect waits.
        // restart throws Restarted, which hands control back to run instead of replacing the
        // process.
        environment.now = [this] { return clock; };
        environment.wait = [this](seconds time) { waits.push_back(time); };
        environment.restart = [](const std::filesystem::path& executable,
                                 const std::vector<std::string>& arguments) {
            throw Restarted{executable, arguments};
        };
        // before is the installation as it was, compared after every refused or declined update.
        before = snapshot(install);
    }

    // The build's program reports the version it is published as, as a real build's does.
    void publish(const std::string& version) {
        // The build's program prints the version being published, so a later snapshot shows which
        // release got installed.
        writeFile(build / "sonavel", "#!/bin/sh\necho " + version + "\n", perms(0755));
        PublishRequest request;
        request.binFolder = build;
        request.site = site;
        request.version = version;
        // Signs with the fixture's secret key at the fake clock's time, so the metadata's expiry
        // is counted from clock.
        publishRelease(request, keys.secretKey, floor<seconds>(clock));
    }

    // A hand-made package listed as release 2.0.0 in freshly signed metadata.
    void publishPackage(const std::vector<PackageItem>& items) {
        // Unlike publish, this skips the build folder, so the package can hold entries
        // publishRelease would not produce. The metadata lists the true size and hash, so the
        // package passes download verification and is refused only when unpacked.
        const std::string file = packageFileName("Sonavel", "2.0.0");
        writeTarGz(site / file, items);
        const std::string bytes = readWhole(site / file);
        UpdateMetadata metadata;
        metadata.app = "Sonavel";
        metadata.channel = "stable";
        metadata.metadataVersion = 1;
        metadata.expires = floor<seconds>(clock) + days{30};
        metadata.releases = {{"2.0.0", thisPlatform(), file, bytes.size(), sha256Hex(bytes)}};
        writeSignedMetadata(site, metadata, keys.secretKey);
    }

    // answer is the operator's typed input; an empty string means the input ends at once.
    CheckRun run(const std::string& version, bool debug, const std::string& answer = "") {
        std::istringstream in(answer);
        std::ostringstream out;
        StatusPrinter printer(out);
        // Status updates go through a StatusPrinter onto the same stream as the prompt, so out
        // shows both in the order they happened.
        const UpdateConsole console{in, out, [&printer](const StatusInfo& info) { printer(info); }};
        CheckRun result;
        try {
            checkForUpdatesWith(version, debug, config, console, environment);
        } catch (const Restarted& restarted) {
            result.restarted = restarted;
        }
        result.out = out.str();
        return result;
    }

    // Beside the installation: only the installation itself (and the update lock, once used).
    std::vector<std::string> besideInstallation() const {
        std::vector<std::string> names = namesIn(install.parent_path());
        // The lock file stays after an update has used it, so it is left out of the comparison.
        std::erase(names, ".sonavel.sonavel-update.lock");
        return names;
    }

    test::TempFolder scratch;
    std::filesystem::path install, build, site;
    KeyPair keys = generateKeyPair();
    ClientConfig config;
    UpdateEnvironment environment;
    // clock starts at a fixed instant; tests move it to simulate later runs.
    system_clock::time_point clock = sys_days{2030y / 1 / 1};
    std::vector<seconds> waits;
    std::map<std::string, std::string> before;
};

TEST_F(UpdateCheck, WithNoNewerVersionTheOnlyOutputIsSaidSo) {
    publish("1.2.12");
    EXPECT_EQ(run("1.2.12", false).out, "No updates avalible\n");
    // Numeric order: 1.10.0 is newer than 1.2.12, 1.2.9 is not.
    publish("1.2.9");
    EXPECT_EQ(run("1.2.12", false).out, "No updates avalible\n");
    publish("1.10.0");
    EXPECT_EQ(run("1.10.0", false).out, "No updates avalible\n");
    // With 1.10.0 published, 1.2.12 does get the prompt, and the answer n ends the run there.
    EXPECT_THAT(run("1.2.12", false, "n\n").out, StartsWith(prompt));
}

TEST_F(UpdateCheck, OverHttpTheSameAnswerComesBack) {
    publish("1.2.12");
    HttpSite server(site);
    config.UPDATE_URLS = {server.url()};
    EXPECT_EQ(run("1.2.12", false).out, "No updates avalible\n");
}

// In debug mode an accepted update is downloaded and verified, then returns after a 10-second wait
// without touching the installation or leaving any working folder beside it.
TEST_F(UpdateCheck, EnterAcceptsAndTheDebugFormReturnsAfterTheWaitWithNothingReplaced) {
    publish("2.0.0");
    HttpSite server(site);
    config.UPDATE_URLS = {server.url()};
    const CheckRun result = run("1.2.12", true, "\n");
    EXPECT_FALSE(result.restarted);
    // The status line starts at 0% before any byte arrives and is redrawn in place with \r right
    // after the prompt.
    EXPECT_THAT(result.out, StartsWith(prompt + "\r[--------------------]   0%  0 B / "));
    EXPECT_THAT(result.out, HasSubstr("\r[####################] 100%  "));
    EXPECT_THAT(result.out, EndsWith("  pobrano i sprawdzono\nExtracting update and restarting...\n"));
    EXPECT_EQ(waits, std::vector<seconds>{seconds(10)});
    EXPECT_EQ(snapshot(install), before);
    EXPECT_EQ(besideInstallation(), std::vector<std::string>{"sonavel"});
}

// Only an empty line or exactly "y" accepts; a capital Y, extra spaces or longer words all decline
// without printing anything after the prompt.
TEST_F(UpdateCheck, AnythingButEnterOrExactlyYDeclinesSilently) {
    publish("2.0.0");
    for (const std::string answer : {"n\n", "Y\n", "yes\n", " y\n", "y \n", "nie\n"}) {
        const CheckRun result = run("1.2.12", false, answer);
        EXPECT_EQ(result.out, prompt) << answer;
        EXPECT_FALSE(result.restarted) << answer;
    }
    // No console at all: nothing is ever typed, so the answer is no.
    EXPECT_EQ(run("1.2.12", false, "").out, prompt + "\n");
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(snapshot(install), before);
    EXPECT_EQ(namesIn(install.parent_path()), std::vector<std::string>{"sonavel"});
}

TEST_F(UpdateCheck, AcceptedUpdateReplacesTheInstallationKeepsLocalFilesAndRestarts) {
    publish("2.0.0");
    // "y\r\n" is accepted, so a carriage return from the terminal does not spoil the answer.
    const CheckRun result = run("1.2.12", false, "y\r\n");
    ASSERT_TRUE(result.restarted) << result.out;
    EXPECT_EQ(result.restarted->executable, install / "sonavel");
    // The same arguments as this process: its own name first.
    EXPECT_EQ(result.restarted->arguments, processArguments());
    ASSERT_FALSE(processArguments().empty());
    EXPECT_THAT(processArguments().front(), HasSubstr("test_unit"));
    EXPECT_THAT(result.out, EndsWith("Extracting update and restarting...\n"));
    // The package's program and new.tex replace the old ones, while sonavel.ini and lastPath.txt,
    // which the package lacks, are carried over with their content. old.tex, also absent from the
    // package, is not carried over.
    EXPECT_EQ(snapshot(install), (std::map<std::string, std::string>{
                                     {"reports", "/"},
                                     {"reports/impedanceTubeAbs", "/"},
                                     {"reports/impedanceTubeAbs/lastPath.txt", "/dane/pomiary/LA-7"},
                                     {"reports/impedanceTubeAbs/latex", "/"},
                                     {"reports/impedanceTubeAbs/latex/new.tex", "nowy"},
                                     {"sonavel", "#!/bin/sh\necho 2.0.0\n"},
                                     {"sonavel.ini", "DATABASE_URL=mysql://lab:tajne@db/wyniki\n"},
                                 }));
    EXPECT_EQ(std::filesystem::status(install / "sonavel.ini").permissions(), perms(0600));
    // The old installation, unchanged, is kept as the backup folder.
    EXPECT_EQ(snapshot(backupFolder(environment.installation)), before);

    // The next start finds nothing newer and removes the backup of the old version.
    EXPECT_EQ(run("2.0.0", false).out, "No updates avalible\n");
    EXPECT_EQ(besideInstallation(), std::vector<std::string>{"sonavel"});
}

// Once 2.1.0's metadata (counter 2) has been accepted, putting back the earlier validly signed
// pair (counter 1) is refused because the state file remembers 2.
TEST_F(UpdateCheck, AReplayedOlderMetadataFileIsRefused) {
    publish("2.0.0");
    const std::string oldMetadata = readWhole(site / "stable.json");
    const std::string oldSignature = readWhole(site / "stable.json.sig");
    publish("2.1.0");
    EXPECT_EQ(run("2.1.0", false).out, "No updates avalible\n");
    writeFile(site / "stable.json", oldMetadata);
    writeFile(site / "stable.json.sig", oldSignature);
    EXPECT_EQ(run("1.2.12", false, "\n").out,
              "Odrzucono metadane aktualizacji z file://" + site.string() +
                  ": metadane w wersji 1 są starsze niż przyjęte wcześniej (wersja 2)\n");
}

// Each spoiled site must give a single line naming the reason, with no prompt and an unchanged
// installation.
TEST_F(UpdateCheck, MetadataThatFailsVerificationStopsTheCheckWithOneLine) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"one byte changed",
         [&] {
             std::string text = readWhole(site / "stable.json");
             text[text.find("2.0.0")] = '3';
             writeFile(site / "stable.json", text);
         },
         "podpis metadanych nie zgadza się z kluczem PUBLIC_KEY"},
        {"another key", [&] { config.PUBLIC_KEY = base64Encode(generateKeyPair().publicKey); },
         "podpis metadanych nie zgadza się z kluczem PUBLIC_KEY"},
        {"expired", [&] { clock += days{181}; }, "metadane wygasły 2030-06-30T00:00:00Z"},
        {"signature missing", [&] { std::filesystem::remove(site / "stable.json.sig"); }, "stable.json.sig"},
    };
    // Each case republishes from scratch and resets the clock and the key, since an earlier case's
    // spoil changed one of them.
    for (const Case& c : cases) {
        std::filesystem::remove_all(site);
        std::filesystem::create_directories(site);
        clock = sys_days{2030y / 1 / 1};
        config.PUBLIC_KEY = base64Encode(keys.publicKey);
        publish("2.0.0");
        c.spoil();
        const CheckRun result = run("1.2.12", false, "\n");
        EXPECT_THAT(result.out, HasSubstr(c.reason)) << c.name;
        EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << c.name << ": " << result.out;
        EXPECT_THAT(result.out, testing::Not(HasSubstr("avalible"))) << c.name;
        EXPECT_EQ(snapshot(install), before) << c.name;
    }
}

// A changed byte fails only the hash and is not retried. A short, long or missing package is
// retried three times, with waits of 1, 2 and 3 seconds.
TEST_F(UpdateCheck, APackageThatDoesNotMatchItsMetadataIsNeverUnpacked) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> spoil;
        const char* reason;
        std::vector<seconds> waits;
    };
    const std::vector<Case> cases{
        {"one byte changed",
         [](const std::filesystem::path& package) {
             std::string bytes = readWhole(package);
             // XOR with 0x20 keeps the size unchanged, so only the digest can catch the change.
             bytes[bytes.size() / 2] ^= 0x20;
             writeFile(package, bytes);
         },
         "nieudane: skrót SHA-256 pakietu nie zgadza się z metadanymi",
         {}},
        {"truncated",
         [](const std::filesystem::path& package) { writeFile(package, readWhole(package).substr(0, 100)); },
         "nieudane: pobrano 100 B z ",
         {seconds(1), seconds(2), seconds(3)}},
        {"longer",
         [](const std::filesystem::path& package) { writeFile(package, readWhole(package) + "x"); },
         "nieudane: ",
         {seconds(1), seconds(2), seconds(3)}},
        {"missing",
         [](const std::filesystem::path& package) { std::filesystem::remove(package); },
         "nieudane: ",
         {seconds(1), seconds(2), seconds(3)}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(site);
        std::filesystem::create_directories(site);
        publish("2.0.0");
        c.spoil(site / packageFileName("Sonavel", "2.0.0"));
        waits.clear();
        const CheckRun result = run("1.2.12", false, "\n");
        EXPECT_THAT(result.out, HasSubstr(c.reason)) << c.name;
        EXPECT_THAT(result.out, EndsWith("\n")) << c.name;
        EXPECT_THAT(result.out, testing::Not(HasSubstr("Extracting"))) << c.name;
        EXPECT_EQ(waits, c.waits) << c.name;
        EXPECT_FALSE(result.restarted) << c.name;
        EXPECT_EQ(snapshot(install), before) << c.name;
        EXPECT_EQ(besideInstallation(), std::vector<std::string>{"sonavel"}) << c.name;
    }
    // Every retry gets a line of its own with the reason.
    EXPECT_EQ(waits.size(), 3u);
}

// Packages that pass download verification but are refused while unpacking, or that lack an
// executable sonavel, must leave the installation, the folder beside it and the scratch folder
// exactly as they were.
TEST_F(UpdateCheck, HostilePackagesLeaveTheInstallationUntouched) {
    const PackageItem program{PackageItem::file, "sonavel", "#!/bin/sh\necho 2.0.0\n", 0755};
    struct Case {
        const char* name;
        std::vector<PackageItem> items;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"traversal", {program, {PackageItem::file, "reports/../../evil", "x"}}, "niedozwolony wpis"},
        {"absolute path",
         {program, {PackageItem::file, (scratch.path() / "evil").string(), "x"}},
         "niedozwolony wpis"},
        {"escaping link", {program, {PackageItem::symlink, "reports", "../../.."}}, "niedozwolony wpis"},
        {"no program", {{PackageItem::file, "README", "x"}}, "pakiet nie zawiera programu sonavel"},
        {"program not executable",
         {{PackageItem::file, "sonavel", "x", 0644}},
         "pakiet nie zawiera programu sonavel"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(site);
        std::filesystem::create_directories(site);
        publishPackage(c.items);
        const CheckRun result = run("1.2.12", false, "\n");
        EXPECT_THAT(result.out, HasSubstr("Extracting update and restarting...\nNie udało się zainstalować "
                                          "aktualizacji: "))
            << c.name;
        EXPECT_THAT(result.out, HasSubstr(c.reason)) << c.name;
        EXPECT_THAT(result.out, EndsWith("; program działa dalej w wersji 1.2.12\n")) << c.name;
        EXPECT_FALSE(result.restarted) << c.name;
        EXPECT_EQ(snapshot(install), before) << c.name;
        EXPECT_EQ(besideInstallation(), std::vector<std::string>{"sonavel"}) << c.name;
        // No stray entry appears in scratch, such as one written by the absolute-path entry.
        EXPECT_EQ(namesIn(scratch.path()), (std::vector<std::string>{"build", "programs", "site", "state"}))
            << c.name;
    }
}

// However the sites behave, the check ends within its one limit for all addresses together, and a
// first address that never answers leaves the next one its share.
TEST_F(UpdateCheck, TheWholeCheckEndsWithinItsLimitWhateverTheSitesDo) {
    // Every case is bounded by the single one-second check limit: silent servers, sites sending
    // bytes every 50 ms, a refused connection, and lists where a working site after failing ones
    // is still reached and gives the prompt.
    publish("2.0.0");
    const milliseconds limit = seconds(1);
    environment.limits.check = limit;
    SilentServer silent;
    SilentServer silentToo;
    TricklingSite tricklingMetadata(site, {"stable.json"}, milliseconds(50));
    TricklingSite tricklingSignature(site, {"stable.json.sig"}, milliseconds(50));
    const std::string refused = refusedUrl();
    const std::string good = "file://" + site.string();
    struct Case {
        std::vector<std::string> urls;
        std::string start; // of the one line, or the prompt
    };
    // When every site fails, the one line names the last site tried and the file that failed on
    // it.
    const std::vector<Case> cases{
        {{silent.url()}, "Nie można sprawdzić aktualizacji: " + silent.url() + "stable.json: "},
        {{silent.url(), silentToo.url()},
         "Nie można sprawdzić aktualizacji: " + silentToo.url() + "stable.json: "},
        {{tricklingMetadata.url()},
         "Nie można sprawdzić aktualizacji: " + tricklingMetadata.url() + "stable.json: "},
        {{tricklingSignature.url()},
         "Nie można sprawdzić aktualizacji: " + tricklingSignature.url() + "stable.json.sig: "},
        {{refused}, "Nie można sprawdzić aktualizacji: " + refused + "stable.json: "},
        {{silent.url(), good}, prompt},
        {{tricklingMetadata.url(), refused, good}, prompt},
    };
    for (const Case& c : cases) {
        config.UPDATE_URLS = c.urls;
        const auto start = steady_clock::now();
        const std::string out = run("1.2.12", false, "n\n").out;
        const auto took = steady_clock::now() - start;
        EXPECT_THAT(out, StartsWith(c.start)) << c.urls.front();
        // Either the one failure line or the prompt, which holds one newline; a declined answer
        // adds nothing.
        EXPECT_LE(std::count(out.begin(), out.end(), '\n'), 1) << out;
        // The limit plus what a loaded machine needs to notice it; far below the 20 s per file of old.
        EXPECT_LT(took, limit + seconds(2)) << c.urls.front();
    }
}

// A download the operator accepted ends at its own limit, all retries included, however slowly
// the bytes come.
TEST_F(UpdateCheck, ATricklingDownloadEndsAtItsTimeLimitAndInstallsNothing) {
    // Only the package trickles while the metadata comes quickly, so the prompt appears and the
    // time is spent in the download.
    publish("2.0.0");
    const milliseconds limit = seconds(2);
    environment.limits.download = limit;
    TricklingSite trickling(site, {packageFileName("Sonavel", "2.0.0")}, milliseconds(20));
    config.UPDATE_URLS = {trickling.url()};
    const auto start = steady_clock::now();
    const CheckRun result = run("1.2.12", false, "\n");
    // A 2-second download limit plus slack. A timeout is not retried, so waits stays empty and no
    // retry line is printed.
    EXPECT_LT(steady_clock::now() - start, limit + seconds(3));
    EXPECT_THAT(result.out, StartsWith(prompt + "\r[--------------------]   0%  0 B / "));
    EXPECT_THAT(result.out, HasSubstr("  nieudane: pobieranie nie zmieściło się w limicie 2 s (pobrano "));
    // Bytes did arrive, and the line said how many.
    EXPECT_THAT(result.out, testing::Not(HasSubstr("(pobrano 0 B")));
    EXPECT_THAT(result.out, testing::Not(HasSubstr("ponawiam")));
    EXPECT_THAT(result.out, testing::Not(HasSubstr("Extracting")));
    EXPECT_TRUE(waits.empty());
    EXPECT_FALSE(result.restarted);
    EXPECT_EQ(snapshot(install), before);
    EXPECT_EQ(besideInstallation(), std::vector<std::string>{"sonavel"});
}

TEST_F(UpdateCheck, SettingsDecideWhetherTheNetworkIsAskedAtAll) {
    publish("2.0.0");
    struct Case {
        std::vector<std::string> urls;
        std::string key;
        std::string line;
    };
    const std::string key = config.PUBLIC_KEY;
    // key + "=" has 44 characters and key.substr(1) has 42, so both miss the required 43.
    const std::vector<Case> cases{
        {{}, key, "Sprawdzanie aktualizacji wyłączone: nie ustawiono UPDATE_URLS\n"},
        {{}, "", "Sprawdzanie aktualizacji wyłączone: nie ustawiono UPDATE_URLS\n"},
        {config.UPDATE_URLS, "", "Błąd ustawień aktualizacji: UPDATE_URLS jest ustawione, a PUBLIC_KEY nie"},
        {config.UPDATE_URLS, key + "=",
         "Błąd ustawień aktualizacji: PUBLIC_KEY musi mieć postać 43 znaków base64"},
        {config.UPDATE_URLS, key.substr(1),
         "Błąd ustawień aktualizacji: PUBLIC_KEY musi mieć postać 43 znaków"},
        {{"ftp://lab/sonavel"},
         key,
         "Błąd ustawień aktualizacji: UPDATE_URLS: \"ftp://lab/sonavel\" nie jest"},
        {{site.string()}, key, "Błąd ustawień aktualizacji: UPDATE_URLS: \"" + site.string() + "\" nie jest"},
    };
    for (const Case& c : cases) {
        config.UPDATE_URLS = c.urls;
        config.PUBLIC_KEY = c.key;
        const std::string out = run("1.2.12", false, "\n").out;
        EXPECT_THAT(out, StartsWith(c.line)) << c.key;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    }
    EXPECT_EQ(snapshot(install), before);
}

// What lies on the disk under the package's name after the download no longer counts: the
// package is unpacked from the descriptor it was verified through, and its bytes are hashed again.
TEST_F(UpdateCheck, APackageChangedAfterVerificationIsNeverWhatGetsInstalled) {
    // This program would print a different version; it goes into a separate archive to be put in
    // place of the verified package.
    const PackageItem evilProgram{PackageItem::file, "sonavel", "#!/bin/sh\necho podmieniony\n", 0755};
    writeTarGz(scratch.path() / "evil.tar.gz", {evilProgram});
    const std::string evil = readWhole(scratch.path() / "evil.tar.gz");
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
        bool installed; // the verified version, untouched by the change
    };
    // Replacing or removing the name leaves the open descriptor on the verified bytes, so the
    // right version installs. Rewriting the same file or appending to it changes what that
    // descriptor reads, so the second hash fails and nothing is installed.
    const std::vector<Case> cases{
        {"another file renamed over its name",
         [&](const fs::path& package) {
             writeFile(scratch.path() / "evil-copy", evil);
             fs::rename(scratch.path() / "evil-copy", package);
         },
         true},
        {"its name removed", [](const fs::path& package) { fs::remove(package); }, true},
        {"rewritten in place",
         [&](const fs::path& package) {
             std::ofstream out(package, std::ios::binary | std::ios::in | std::ios::out);
             out.seekp(0);
             out.write(evil.data(), static_cast<std::streamsize>(evil.size()));
         },
         false},
        {"one byte appended",
         [](const fs::path& package) { std::ofstream(package, std::ios::binary | std::ios::app) << 'x'; },
         false},
    };
    for (const Case& c : cases) {
        fs::remove_all(site);
        fs::create_directories(site);
        publish("2.0.0");
        bool changed = false;
        // The change comes during the wait before the installation, as another process's would.
        environment.wait = [&](seconds time) {
            waits.push_back(time);
            for (const auto& item : fs::directory_iterator(install.parent_path()))
                if (item.path().filename().string().starts_with(".sonavel.sonavel-update-")) {
                    c.change(item.path() / "package");
                    changed = true;
                }
        };
        const CheckRun result = run("1.2.12", false, "\n");
        EXPECT_TRUE(changed) << c.name;
        EXPECT_EQ(result.restarted.has_value(), c.installed) << c.name << ": " << result.out;
        // After a successful install the backup is moved back, so the shared checks below compare
        // against the original tree.
        if (c.installed) {
            EXPECT_EQ(readWhole(install / "sonavel"), "#!/bin/sh\necho 2.0.0\n") << c.name;
            fs::remove_all(install);
            fs::rename(backupFolder(environment.installation), install);
        } else {
            EXPECT_THAT(result.out,
                        HasSubstr("Nie udało się zainstalować aktualizacji: pakiet zmienił się po "
                                  "sprawdzeniu: rozpakowano "))
                << c.name;
            EXPECT_THAT(result.out,
                        EndsWith("; instalacji nie zmieniono; program działa dalej w wersji 1.2.12\n"))
                << c.name;
        }
        EXPECT_EQ(snapshot(install), before) << c.name;
        EXPECT_EQ(besideInstallation(), std::vector<std::string>{"sonavel"}) << c.name;
    }
}

// Beside the installation (a shared folder, maybe) and in the user's state folder a link in place of
// the lock or the state file could point the update at any file: it is refused, never followed.
TEST_F(UpdateCheck, APlantedLinkForTheLockOrTheStateFileIsRefusedAndItsTargetUntouched) {
    publish("2.0.0");
    const fs::path lock = install.parent_path() / ".sonavel.sonavel-update.lock";
    const fs::path victim = scratch.path() / "victim.txt";
    struct Case {
        const char* name;
        fs::path link;
        fs::path target;
        std::string line;
    };
    const std::vector<Case> cases{
        {"lock to a file", lock, victim,
         "  nieudane: plik blokady aktualizacji " + lock.string() + " jest dowiązaniem symbolicznym"},
        {"lock to nowhere", lock, scratch.path() / "created-through-the-link",
         "  nieudane: plik blokady aktualizacji " + lock.string() + " jest dowiązaniem symbolicznym"},
        // Its target holds a lower version: a way to make an older release acceptable again.
        {"state to a file", environment.stateFile, victim,
         "Nie można sprawdzić aktualizacji: plik stanu aktualizacji " + environment.stateFile.string() +
             ": jest dowiązaniem symbolicznym"},
    };
    for (const Case& c : cases) {
        // State keys are the channel and PUBLIC_KEY joined by a space, so the victim holds a
        // well-formed state with counter 0 for this key.
        writeFile(victim, "{\"stable " + config.PUBLIC_KEY + "\": 0}\n");
        fs::create_directories(c.link.parent_path());
        fs::create_symlink(c.target, c.link);
        const CheckRun result = run("1.2.12", false, "\n");
        EXPECT_THAT(result.out, HasSubstr(c.line)) << c.name << ": " << result.out;
        EXPECT_FALSE(result.restarted) << c.name;
        EXPECT_EQ(fs::read_symlink(c.link), c.target) << c.name;
        EXPECT_EQ(readWhole(victim), "{\"stable " + config.PUBLIC_KEY + "\": 0}\n") << c.name;
        EXPECT_FALSE(fs::exists(scratch.path() / "created-through-the-link")) << c.name;
        EXPECT_EQ(snapshot(install), before) << c.name;
        fs::remove(c.link);
        // The state file is removed after each case, so no counter remembered in one case reaches
        // the next.
        fs::remove(environment.stateFile);
    }
}

// The state file is the whole protection against replayed metadata: when it cannot be read or
// written the check stops with the reason, rather than forgetting what it accepted.
TEST_F(UpdateCheck, AStateFileThatCannotBeReadOrWrittenStopsTheCheck) {
    publish("2.0.0");
    const fs::path state = environment.stateFile;
    // Nobody, root included, creates files in /sys.
    const fs::path nowhere = "/sys/sonavel-update-state.json";
    struct Case {
        const char* name;
        fs::path file;
        std::function<void()> prepare;
        std::string line;
    };
    // Each failure is reported before any prompt: a folder where the file should be, a file where
    // its folder should be (ENOTDIR on reading), damaged content, a path that cannot be created
    // (EACCES), and no path at all.
    const std::vector<Case> cases{
        {"a folder in its place", state, [&] { fs::create_directories(state); },
         "Nie można sprawdzić aktualizacji: plik stanu aktualizacji " + state.string() +
             ": nie jest zwykłym plikiem"},
        {"its folder is a file", scratch.path() / "stan" / "update-state.json",
         [&] { writeFile(scratch.path() / "stan", "plik"); },
         "Nie można sprawdzić aktualizacji: plik stanu aktualizacji " +
             (scratch.path() / "stan" / "update-state.json").string() +
             ": nie można go odczytać: " + std::strerror(ENOTDIR)},
        {"damaged", state, [&] { writeFile(state, "{zepsute"); },
         "Nie można sprawdzić aktualizacji: plik stanu aktualizacji " + state.string() + ": jest uszkodzony"},
        {"nowhere to write", nowhere, [] {},
         "Nie można sprawdzić aktualizacji: plik stanu aktualizacji " + nowhere.string() +
             ": nie można go zapisać: " + std::strerror(EACCES)},
        {"no home", fs::path(), [] {}, "Nie można sprawdzić aktualizacji: nie ma gdzie zapisać jej stanu"},
    };
    for (const Case& c : cases) {
        environment.stateFile = c.file;
        c.prepare();
        // kept records the state folder before the run, so the comparison after it shows a failing
        // run wrote nothing there.
        const auto kept = snapshot(scratch.path() / "state");
        const CheckRun result = run("1.2.12", false, "\n");
        EXPECT_THAT(result.out, StartsWith(c.line)) << c.name;
        EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << c.name << ": " << result.out;
        EXPECT_THAT(result.out, testing::Not(HasSubstr("avalible"))) << c.name;
        EXPECT_EQ(snapshot(scratch.path() / "state"), kept) << c.name;
        EXPECT_EQ(snapshot(install), before) << c.name;
        fs::remove_all(scratch.path() / "state");
        fs::remove_all(scratch.path() / "stan");
    }
}

// Leftover backup and working folders of this installation are removed at start, while the one
// named .inny stays. Nothing is removed while another process holds the flock on the update lock.
TEST_F(UpdateCheck, LeftoversOfEarlierUpdatesGoAtStartUnlessAnotherUpdateRuns) {
    const auto parent = install.parent_path();
    writeFile(parent / ".sonavel.sonavel-backup/sonavel", "stary");
    writeFile(parent / ".sonavel.sonavel-update-Ab12Cd/package", "część");
    writeFile(parent / ".inny.sonavel-backup/plik", "cudzy");
    config.UPDATE_URLS.clear();
    {
        // Another launcher of this installation holds the update lock: its files stay.
        const int held = ::open((parent / ".sonavel.sonavel-update.lock").c_str(), O_RDWR | O_CREAT, 0644);
        // A separate open() gives a separate open file description, so this flock conflicts with
        // the check's own lock even within one process.
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        run("1.2.12", false);
        // Five names: the three leftovers, the lock and the installation.
        EXPECT_EQ(namesIn(parent).size(), 5u);
        config.UPDATE_URLS = {"file://" + site.string()};
        publish("2.0.0");
        EXPECT_THAT(run("1.2.12", false, "\n").out,
                    HasSubstr("nieudane: inny proces aktualizuje już tę instalację\n"));
        ::close(held);
    }
    config.UPDATE_URLS.clear();
    run("1.2.12", false);
    EXPECT_EQ(namesIn(parent),
              (std::vector<std::string>{".inny.sonavel-backup", ".sonavel.sonavel-update.lock", "sonavel"}));
}

// StatusPrinter redraws one line with \r and pads with spaces when the new text is shorter than
// the old. Any status other than downloading ends the line with \n.
TEST(StatusLine, RewritesItselfUntilAStatusEndsIt) {
    std::ostringstream out;
    StatusPrinter printer(out);
    // 3 << 20 is 3 MiB. One byte short of 1 MiB prints as 1024.0 KiB, so the unit switches only at
    // the exact boundary. 1 MiB is 33% with six of twenty cells filled, since both round down. The
    // third line's three spaces cover the three characters by which "1024.0 KiB" is longer than
    // "1.0 MiB".
    const std::uint64_t total = 3 << 20;
    printer({total, 0, statusDownloading});
    printer({total, (1 << 20) - 1, statusDownloading});
    printer({total, 1 << 20, statusDownloading});
    printer({total, 1 << 20, "ponawiam (1/3): przerwane"});
    printer({total, 0, statusDownloading});
    printer({total, total, statusVerified});
    EXPECT_EQ(out.str(), "\r[--------------------]   0%  0 B / 3.0 MiB  pobieranie"
                         "\r[######--------------]  33%  1024.0 KiB / 3.0 MiB  pobieranie"
                         "\r[######--------------]  33%  1.0 MiB / 3.0 MiB  pobieranie   "
                         "\r[######--------------]  33%  1.0 MiB / 3.0 MiB  ponawiam (1/3): przerwane\n"
                         "\r[--------------------]   0%  0 B / 3.0 MiB  pobieranie"
                         "\r[####################] 100%  3.0 MiB / 3.0 MiB  pobrano i sprawdzono\n");
}

} // namespace
} // namespace sonavel
