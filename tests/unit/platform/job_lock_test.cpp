// The job lock: one stage per job folder, none left behind by a process that dies holding it.

#include "platform/job_lock.h"
#include "platform/stage_end.h"
#include "support/temp_folder.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace sonavel {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// The job folder's name holds a space, '#', parentheses and Polish letters. A lock must therefore
// work with names that need quoting.
class JobLockTest : public testing::Test {
protected:
    void SetUp() override {
        job_ = root_ / "Zlecenie #1 (łąka)";
        other_ = root_ / "Zlecenie 2";
        fs::create_directories(job_);
        fs::create_directories(other_);
    }

    // Whether a fresh lock on the folder is refused, with the refusal naming the folder.
    static bool refused(const fs::path& folder) {
        try {
            JobLock probe(folder);
            return false;
        } catch (const StageError& error) {
            EXPECT_THAT(error.what(), HasSubstr(fs::absolute(folder).lexically_normal().string()));
            EXPECT_THAT(error.what(), HasSubstr("pracuje już inny etap"));
            return true;
        }
    }

    const test::TempFolder folder_;
    const fs::path root_ = folder_.path();
    fs::path job_;
    fs::path other_;
};

TEST_F(JobLockTest, OneHolderPerJobFolderAndOtherFoldersAreFree) {
    // The optional allows the lock to be moved out and the original destroyed with reset().
    std::optional<JobLock> held(std::in_place, job_);
    EXPECT_TRUE(fs::exists(job_ / jobLockFileName));
    EXPECT_TRUE(refused(job_));
    // The same folder reached by another spelling is the same job.
    EXPECT_TRUE(refused(job_ / "raport" / ".."));
    EXPECT_FALSE(refused(other_));

    // Destroying the moved-from lock does not release the hold, which has passed to `moved`.
    JobLock moved = std::move(*held);
    held.reset();
    EXPECT_TRUE(refused(job_)) << "a moved lock is still held";
    { JobLock gone = std::move(moved); }
    // The lock is free once the last holder is destroyed.
    EXPECT_FALSE(refused(job_));
}

// SIGKILL ends the child without running JobLock's destructor. The lock must still be free once
// the child has been reaped.
TEST_F(JobLockTest, AProcessKilledWhileHoldingItLeavesNoStaleLock) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        JobLock lock(job_);
        (void)!::write(ready[1], "x", 1);
        ::pause();
        std::_Exit(0);
    }
    char byte = 0;
    // The parent waits for the child's byte, so the first refusal is checked only after the child
    // holds the lock.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_TRUE(refused(job_));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_FALSE(refused(job_));
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(JobLockTest, AFolderThatCannotHoldTheLockFileIsAnError) {
    std::ofstream(root_ / "plik.txt") << "nie folder";
    // A missing path and a regular file are refused alike, with the same "nie ma folderu" message.
    for (const fs::path& notAFolder : {root_ / "brak", root_ / "plik.txt"}) {
        try {
            JobLock lock(notAFolder);
            ADD_FAILURE() << "locked " << notAFolder;
        } catch (const StageError& error) {
            EXPECT_THAT(error.what(), HasSubstr("nie ma folderu " + notAFolder.string()));
        }
    }
}

// The job folder is the parent of the report folder. A trailing slash and a "." step make no
// difference, and a relative report folder resolves against the current directory.
TEST(JobFolderOf, IsTheFolderThatHoldsTheReportFolder) {
    EXPECT_EQ(jobFolderOf("/dane/Job 12/raport/"), fs::path("/dane/Job 12"));
    EXPECT_EQ(jobFolderOf("/dane/Job 12/raport"), fs::path("/dane/Job 12"));
    EXPECT_EQ(jobFolderOf("/dane/Job 12/./raport/"), fs::path("/dane/Job 12"));
    EXPECT_EQ(jobFolderOf("raport/"), fs::current_path());
}

} // namespace
} // namespace sonavel
