/*
 * Tests a FileSet, which stages writes and copies for one folder and only replaces the named files
 * when commit() runs. Each test starts from the fixture's folder, which holds three previous files
 * plus source.txt. The test stages changes, then commits, drops or breaks the set, and compares
 * the whole folder with the expected map. The set's temporary files carry temporaryMark in their
 * names. Hiding them with contents(false) shows that the real files stay unchanged until the
 * commit. Calling contents() with temporaries shows that none are left afterwards.
 */
#include "platform/file_set.h"
#include "platform/files.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>

namespace sonavel {
namespace {
namespace fs = std::filesystem;
using testing::HasSubstr;

// A folder holding the previous set of a job.
class FileSetTest : public testing::Test {
protected:
    // Writing with writeFileAtomic means the folder holds only finished files before any set
    // touches it.
    void SetUp() override {
        for (const auto& [name, content] : previous)
            writeFileAtomic(dir / name, content);
        writeFileAtomic(dir / "source.txt", "pomiar");
    }

    // Every file in the folder, temporary ones included unless `withTemporaries` is false.
    std::map<std::string, std::string> contents(bool withTemporaries = true) const {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            // A name is a temporary when it contains temporaryMark anywhere. Folders are recorded
            // as "<folder>" so that a folder standing in a file's place still shows in the
            // comparison.
            if (withTemporaries || name.find(temporaryMark) == std::string::npos)
                found[name] = entry.is_regular_file() ? readFileBytes(entry.path()) : std::string("<folder>");
        }
        return found;
    }

    // The folder as SetUp leaves it. This is the expected state whenever a set changes nothing.
    std::map<std::string, std::string> previousWithSource() const {
        auto expected = previous;
        expected["source.txt"] = "pomiar";
        return expected;
    }

    const test::TempFolder folder;
    const fs::path dir = folder.path();
    const std::map<std::string, std::string> previous{
        {"resultsSheet.xlsm", "arkusz 1"}, {"pusta.txt", "pusta 1"}, {"dane.txt", "dane 1"}};
};

TEST_F(FileSetTest, TheCommitPutsEveryFileInPlace) {
    FileSet files(dir);
    files.write("resultsSheet.xlsm", "arkusz 2");
    files.copy(dir / "source.txt", "pusta.txt");
    files.write("probka.txt", "probka 2");
    EXPECT_EQ(contents(false), previousWithSource()) << "no file of the set changes before the commit";
    files.commit();
    EXPECT_EQ(contents(), (std::map<std::string, std::string>{{"resultsSheet.xlsm", "arkusz 2"},
                                                              {"pusta.txt", "pomiar"},
                                                              {"probka.txt", "probka 2"},
                                                              {"dane.txt", "dane 1"},
                                                              {"source.txt", "pomiar"}}));
}

// The set is destroyed at the closing brace without a commit. The failing copy throws while the
// file is being staged, before any commit is attempted.
TEST_F(FileSetTest, ASetGivenUpLeavesTheFolderAsItWas) {
    {
        FileSet files(dir);
        files.write("resultsSheet.xlsm", "arkusz 2");
        files.copy(dir / "source.txt", "pusta.txt");
        EXPECT_THROW(files.copy(dir / "usunięty.txt", "probka.txt"), FileError);
    }
    // Temporaries are included here, so the two files staged before the failure must be gone as
    // well.
    EXPECT_EQ(contents(), previousWithSource());
}

// A rename that fails halfway (a folder stands where the last file goes) puts back the files renamed
// before it.
TEST_F(FileSetTest, ARenameThatFailsPutsBackTheFilesRenamedBeforeIt) {
    // A non-empty folder at dane.txt makes the rename onto that name fail.
    fs::remove(dir / "dane.txt");
    fs::create_directories(dir / "dane.txt" / "w środku");
    FileSet files(dir);
    files.write("resultsSheet.xlsm", "arkusz 2");
    files.write("probka.txt", "probka 2");
    files.write("dane.txt", "dane 2");
    try {
        files.commit();
        FAIL() << "the commit went through";
    } catch (const FileError& error) {
        // The message names the file whose rename failed.
        EXPECT_THAT(error.what(), HasSubstr("nie można zapisać pliku " + (dir / "dane.txt").string() + ": "));
        // The message also states that the files were left as they were before.
        EXPECT_THAT(error.what(), HasSubstr("pozostały takie jak przed zapisem"));
    }
    // The expected folder has resultsSheet.xlsm back at "arkusz 1", probka.txt absent, and
    // dane.txt still the folder.
    auto expected = previousWithSource();
    expected["dane.txt"] = "<folder>";
    EXPECT_EQ(contents(), expected)
        << "probka.txt, new in the set, is gone again, and no temporary file stays";
}

// The first two names follow the set's temporary pattern for pusta.txt, one of them nested. The
// .bak name does not follow it, so only the first two are removed when pusta.txt is staged.
TEST_F(FileSetTest, TemporaryFilesOfAKilledRunGoWhenTheirFileIsStagedAgain) {
    writeFileAtomic(dir / "pusta.txt.tmp-4711-0", "half");
    writeFileAtomic(dir / "pusta.txt.tmp-4711-1.tmp-4711-2", "half of a half");
    writeFileAtomic(dir / "pusta.txt.bak", "the operator's");
    FileSet files(dir);
    files.write("pusta.txt", "pusta 2");
    files.commit();
    auto expected = previousWithSource();
    expected["pusta.txt"] = "pusta 2";
    expected["pusta.txt.bak"] = "the operator's";
    EXPECT_EQ(contents(), expected);
}

// The second write of the same name throws at once, as a logic_error rather than a FileError.
TEST_F(FileSetTest, ANameIsStagedOnce) {
    FileSet files(dir);
    files.write("dane.txt", "dane 2");
    EXPECT_THROW(files.write("dane.txt", "dane 3"), std::logic_error);
}

} // namespace
} // namespace sonavel
