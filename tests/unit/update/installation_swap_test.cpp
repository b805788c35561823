#include "support/temp_folder.h"
#include "support/update_support.h"
#include "update/installation.h"
#include "update/update_error.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <gmock/gmock.h>

namespace sonavel {
namespace {

using namespace testing_update;
using testing::HasSubstr;

// An installation and an unpacked new version beside it, swapped on a file system that cannot
// exchange two names at once (NFS, SMB): the fallback's two renames, with failures where asked.
class FallbackSwap : public ::testing::Test {
protected:
    FallbackSwap() {
        installation = {folder.path() / "sonavel", folder.path() / "sonavel" / "sonavel"};
        writeFile(installation.executable, "stara", fs::perms(0755));
        unpacked = folder.path() / ".sonavel.sonavel-update-Ab12Cd" / "new";
        writeFile(unpacked / "sonavel", "nowa", fs::perms(0755));
        moves.exchange = [](const fs::path&, const fs::path&) {
            errno = EINVAL;
            return false;
        };
        moves.rename = [this](const fs::path& from, const fs::path& to) {
            ++renames;
            if (renames == failingRename) {
                errno = EIO;
                return false;
            }
            return systemFolderMoves().rename(from, to);
        };
    }

    std::string installed() const { return readWhole(installation.executable); }

    test::TempFolder folder;
    Installation installation;
    fs::path unpacked;
    FolderMoves moves;
    int renames = 0;
    int failingRename = 0; // the number of the rename that fails, 0 for none
};

TEST_F(FallbackSwap, TwoRenamesPutTheNewVersionInPlaceAndKeepTheOldOneAsTheBackup) {
    const fs::path oldTree = replaceInstallation(installation, unpacked, moves);
    EXPECT_EQ(renames, 2);
    EXPECT_EQ(oldTree, backupFolder(installation));
    EXPECT_EQ(installed(), "nowa");
    EXPECT_EQ(readWhole(oldTree / "sonavel"), "stara");

    // A new version that cannot be started gives way to the old one the same way.
    restoreInstallation(installation, oldTree, moves);
    EXPECT_EQ(installed(), "stara");
    EXPECT_EQ(namesIn(folder.path()),
              (std::vector<std::string>{".sonavel.sonavel-update-Ab12Cd", "sonavel"}));
}

// Whichever rename fails, the installation's name holds a whole version afterwards and the error
// says why.
TEST_F(FallbackSwap, AFailedRenameNeverLeavesTheInstallationMissing) {
    struct Case {
        const char* name;
        int failing;
        std::string message;
    };
    const std::vector<Case> cases{
        {"moving the old version aside", 1,
         "nie można przenieść folderu " + installation.folder.string() + " do " +
             backupFolder(installation).string() + ": " + std::strerror(EIO)},
        {"moving the new version in", 2,
         "nie można przenieść folderu " + unpacked.string() + " do " + installation.folder.string() + ": " +
             std::strerror(EIO)},
    };
    for (const Case& c : cases) {
        renames = 0;
        failingRename = c.failing;
        EXPECT_THAT([&] { replaceInstallation(installation, unpacked, moves); },
                    testing::ThrowsMessage<UpdateError>(testing::StrEq(c.message)))
            << c.name;
        EXPECT_EQ(installed(), "stara") << c.name;
        EXPECT_EQ(readWhole(unpacked / "sonavel"), "nowa") << c.name;
        EXPECT_FALSE(fs::exists(backupFolder(installation))) << c.name;
    }
}

TEST_F(FallbackSwap, ARestoreThatCannotBringTheOldVersionBackLeavesTheNewOneInPlace) {
    const fs::path oldTree = replaceInstallation(installation, unpacked, moves);
    renames = 0;
    failingRename = 2;
    EXPECT_THAT(
        [&] { restoreInstallation(installation, oldTree, moves); },
        testing::ThrowsMessage<UpdateError>(HasSubstr("nie można przywrócić poprzedniej wersji: nie można "
                                                      "przenieść folderu " +
                                                      oldTree.string())));
    EXPECT_EQ(installed(), "nowa");
    EXPECT_EQ(readWhole(oldTree / "sonavel"), "stara");
}

volatile std::sig_atomic_t terminated = 0;

void noteTermination(int) {
    terminated = 1;
}

// Closing the terminal, Ctrl+C or a kill cannot fall between the two renames: such a signal takes
// effect once both are done.
TEST_F(FallbackSwap, ATerminationSignalWaitsUntilBothRenamesAreDone) {
    struct sigaction note {};
    note.sa_handler = noteTermination;
    sigemptyset(&note.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGTERM, &note, &previous), 0);
    bool terminatedBetween = false;
    const auto rename = moves.rename;
    moves.rename = [&](const fs::path& from, const fs::path& to) {
        if (renames == 0)
            std::raise(SIGTERM);
        else
            terminatedBetween = terminated != 0;
        return rename(from, to);
    };
    replaceInstallation(installation, unpacked, moves);
    ::sigaction(SIGTERM, &previous, nullptr);
    EXPECT_FALSE(terminatedBetween);
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(installed(), "nowa");
}

} // namespace
} // namespace sonavel
