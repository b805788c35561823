#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sonavel {

// The folder of the running program (executables and resource folders) and the program itself.
struct Installation {
    std::filesystem::path folder;
    std::filesystem::path executable;
};

Installation runningInstallation();

// The arguments the running process was started with, its own name first.
std::vector<std::string> processArguments();

// Hidden names beside the installation: ".<folder>.sonavel-backup" keeps the replaced version until
// the next start, ".<folder>.sonavel-update-XXXXXX" holds an update being downloaded and unpacked,
// ".<folder>.sonavel-update.lock" tells two launchers of one installation apart.
std::filesystem::path backupFolder(const Installation& installation);

// Removes the backup and the folders of interrupted updates; skipped while another process of
// this installation is updating it.
void removeUpdateLeftovers(const Installation& installation);

// A folder beside the installation for one update's package and unpacked files, held under the
// installation's update lock. Removed with everything in it when dropped.
class StagingArea {
public:
    // Throws UpdateError when the installation cannot be replaced by this user or another process
    // is updating it.
    explicit StagingArea(const Installation& installation);
    ~StagingArea();
    StagingArea(const StagingArea&) = delete;
    StagingArea& operator=(const StagingArea&) = delete;

    std::filesystem::path package() const { return folder_ / "package"; }
    std::filesystem::path unpacked() const { return folder_ / "new"; }

private:
    int lock_ = -1;
    std::filesystem::path folder_;
};

// Files of the deployment and the operator that a package never brings: sonavel.ini and each
// kind's lastPath.txt. Copied into the unpacked tree where it lacks them.
void carryOverLocalFiles(const std::filesystem::path& from, const std::filesystem::path& to);

// Puts `unpacked` in place of the installation folder in one atomic exchange (two renames where
// the file system cannot exchange), keeping the old tree as the backup. Returns where the old tree
// is now. Throws UpdateError with the installation unchanged.
std::filesystem::path replaceInstallation(const Installation& installation,
                                          const std::filesystem::path& unpacked);

// Puts the old tree back after the new one could not be started, and discards the new one.
void restoreInstallation(const Installation& installation, const std::filesystem::path& oldTree);

// Replaces this process by `executable` with `arguments`; returns only by throwing UpdateError.
[[noreturn]] void restartProgram(const std::filesystem::path& executable,
                                 const std::vector<std::string>& arguments);

} // namespace sonavel
