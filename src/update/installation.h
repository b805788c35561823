#pragma once

#include "platform/file_descriptor.h"

#include <filesystem>
#include <functional>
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
// this installation is updating it. Throws UpdateError when the update lock cannot be opened (a
// planted link among the reasons).
void removeUpdateLeftovers(const Installation& installation);

// A folder beside the installation for one update's package and unpacked files, held under the
// installation's update lock. Removed with everything in it when dropped. The package is created
// with the folder and stays open: it is downloaded, verified and unpacked through one descriptor.
class StagingArea {
public:
    // Throws UpdateError when the installation cannot be replaced by this user, another process is
    // updating it, or its update lock is a link or cannot be opened.
    explicit StagingArea(const Installation& installation);
    ~StagingArea();
    StagingArea(const StagingArea&) = delete;
    StagingArea& operator=(const StagingArea&) = delete;

    int package() const { return package_.get(); }
    std::filesystem::path unpacked() const { return folder_ / "new"; }

private:
    FileDescriptor lock_;
    std::filesystem::path folder_;
    FileDescriptor package_;
};

// Files of the deployment and the operator that a package never brings: sonavel.ini and each
// kind's lastPath.txt. Copied into the unpacked tree where it lacks them.
void carryOverLocalFiles(const std::filesystem::path& from, const std::filesystem::path& to);

// The two ways of moving folders that the swap uses; each returns false with errno set. Tests stand in
// for them to reach the fallback and its failures.
struct FolderMoves {
    // Swaps two names at once (renameat2 with RENAME_EXCHANGE).
    std::function<bool(const std::filesystem::path&, const std::filesystem::path&)> exchange;
    std::function<bool(const std::filesystem::path&, const std::filesystem::path&)> rename;
};

FolderMoves systemFolderMoves();

// Puts `unpacked` in place of the installation folder in one atomic exchange, keeping the old tree
// as the backup. Returns where the old tree is now. Throws UpdateError with the installation
// unchanged.
//
// A file system that cannot exchange (NFS and SMB shares, where a shared installation may live)
// gets two renames: the old tree aside, the new one in. Each moves a whole tree, so the installation
// is never half old and half new; between the two its name is missing for as long as one rename
// takes. Closing the terminal, Ctrl+C or a plain kill cannot fall in there (those signals wait until
// both are done), and a failed second rename puts the old tree back. Only a power cut or SIGKILL at
// that instant leaves the name missing, with both whole trees beside it (the old one as the backup,
// the new one in the update folder).
std::filesystem::path replaceInstallation(const Installation& installation,
                                          const std::filesystem::path& unpacked,
                                          const FolderMoves& moves = systemFolderMoves());

// Puts the old tree back after the new one could not be started, and discards the new one. Throws
// UpdateError naming where each tree is when it cannot; the installation's name is never left
// empty by a failed move.
void restoreInstallation(const Installation& installation, const std::filesystem::path& oldTree,
                         const FolderMoves& moves = systemFolderMoves());

// Replaces this process by `executable` with `arguments`; returns only by throwing UpdateError.
[[noreturn]] void restartProgram(const std::filesystem::path& executable,
                                 const std::vector<std::string>& arguments);

} // namespace sonavel
