#pragma once

#include <filesystem>
#include <string_view>

namespace sonavel {

// The lock file of a job, in the job folder (the folder of the results workbook, which holds the
// report folder). Stage 3 must never create the report folder, and stages 2 and 3 must lock the
// same file to keep out of each other, so the lock lives one level above the report folder.
inline constexpr std::string_view jobLockFileName = ".sonavel.lock";

// Holds the exclusive lock of one job folder for its lifetime: one stage per job at a time. The lock
// is the kernel's (flock) on an open file, so a process that crashes or is killed leaves no stale
// lock behind; the file itself stays and is reused. Different job folders do not meet.
class JobLock {
public:
    // Takes the lock at once or throws StageError naming the folder when another stage holds it;
    // throws StageError as well when the folder is missing or the lock file cannot be opened.
    explicit JobLock(const std::filesystem::path& jobFolder);
    ~JobLock();
    JobLock(JobLock&& other) noexcept;
    JobLock& operator=(JobLock&& other) noexcept;
    JobLock(const JobLock&) = delete;
    JobLock& operator=(const JobLock&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    int fd_ = -1;
};

// The job folder of a report folder ("<job>/raport/" gives "<job>"), absolute.
std::filesystem::path jobFolderOf(const std::filesystem::path& reportFolder);

} // namespace sonavel
