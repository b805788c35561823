/*
 * Writes a group of files into one folder all or nothing. stage, write and copy each record a name
 * and a fresh temporary sibling in staged_, and they refuse a name that is already staged. commit
 * first gives every file about to be replaced a backup, then renames the temporary files into
 * place in staging order. A failed rename undoes the earlier ones in reverse order from their
 * backups, then throws. giveUp, which the destructor also runs, removes every temporary file and
 * backup still listed, so a set dropped before its commit, or after a failed one, leaves no stray
 * files.
 */
#include "platform/file_set.h"

#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavel {
namespace fs = std::filesystem;

namespace {

void removeQuietly(const fs::path& path) noexcept {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// What a run killed while writing `name` left beside it.
void removeLeftTemporaries(const fs::path& folder, const std::string& name) {
    // Any entry that starts with the name and the mark counts as a temporary file of this name,
    // whichever process wrote it; for report.xlsx the prefix report.xlsx.tmp- matches
    // report.xlsx.tmp-4711-0.
    const std::string prefix = name + std::string(temporaryMark);
    std::error_code ec;
    // A folder that cannot be listed, or an entry that fails to read, ends the sweep quietly and
    // staging goes on.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with(prefix))
            removeQuietly(it->path());
}

bool isRegularFile(const fs::path& path) {
    struct stat status {};
    // lstat does not follow a symbolic link, so a link at the place counts as not a regular file
    // and gets no backup.
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

FileSet::FileSet(fs::path folder) : folder_(std::move(folder)) {}

FileSet::~FileSet() {
    giveUp();
}

void FileSet::giveUp() noexcept {
    for (const Staged& file : staged_) {
        removeQuietly(file.temporary);
        if (file.backup)
            removeQuietly(*file.backup);
    }
    staged_.clear();
}

fs::path FileSet::stage(const std::string& name) {
    for (const Staged& file : staged_)
        if (file.name == name)
            throw std::logic_error("plik " + name + " jest już w zestawie");
    removeLeftTemporaries(folder_, name);
    // The backup stays empty until commit finds a regular file to replace.
    staged_.push_back({name, temporarySibling(target(name)), std::nullopt});
    return staged_.back().temporary;
}

fs::path FileSet::write(const std::string& name, std::string_view bytes) {
    fs::path temporary = stage(name);
    writeWholeFile(temporary, bytes, target(name));
    return temporary;
}

fs::path FileSet::copy(const fs::path& from, const std::string& name) {
    fs::path temporary = stage(name);
    copyRegularFile(from, temporary, target(name));
    return temporary;
}

// A second name (a hard link; a copy where the file system has none) for every file the set
// replaces, so that a failed commit can put it back.
void FileSet::backUpReplacedFiles() {
    for (Staged& file : staged_) {
        const fs::path place = target(file.name);
        if (!isRegularFile(place))
            continue;
        const fs::path backup = temporarySibling(place);
        // After the rename replaces the place, the hard link still holds the old contents under
        // the backup name. Where link fails, a full copy is made instead; a copy that fails throws
        // FileError out of commit before any rename.
        if (::link(place.c_str(), backup.c_str()) != 0)
            copyRegularFile(place, backup, backup);
        file.backup = backup;
    }
}

std::vector<std::string> FileSet::putBack(std::size_t renamed) {
    std::vector<std::string> notRestored;
    // Walks the indices from renamed-1 down to 0; when renamed is 0 nothing runs. A file without a
    // backup had no regular file before it, so its new file is removed.
    for (std::size_t i = renamed; i-- > 0;) {
        const Staged& file = staged_[i];
        std::error_code ec;
        if (file.backup)
            fs::rename(*file.backup, target(file.name), ec);
        else
            fs::remove(target(file.name), ec);
        if (ec)
            notRestored.push_back(file.name);
    }
    return notRestored;
}

void FileSet::commit() {
    backUpReplacedFiles();
    for (std::size_t i = 0; i < staged_.size(); ++i) {
        std::error_code ec;
        fs::rename(staged_[i].temporary, target(staged_[i].name), ec);
        if (ec) {
            // Only files 0 to i-1 were renamed. File i still has its temporary name, and giveUp
            // removes it.
            const std::vector<std::string> notRestored = putBack(i);
            std::string outcome =
                "; pliki w folderze " + folder_.string() + " pozostały takie jak przed zapisem";
            if (!notRestored.empty()) {
                outcome = "; nie udało się przywrócić poprzedniej wersji plików:";
                for (const std::string& name : notRestored)
                    outcome += " " + name;
            }
            const std::string failed = target(staged_[i].name).string();
            // The name is taken before giveUp clears staged_. Backups that putBack renamed back
            // into place are already gone, so removing them fails quietly.
            giveUp();
            throw FileError("nie można zapisać pliku " + failed + ": " + ec.message() + outcome);
        }
    }
    // Renamed: nothing of the set is temporary any more.
    for (Staged& file : staged_) {
        // Backups are removed only after every rename succeeded, because until then putBack needs
        // them.
        if (file.backup)
            removeQuietly(*file.backup);
    }
    staged_.clear();
}

} // namespace sonavel
