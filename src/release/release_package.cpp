/*
 * Packs a folder into a gzip-compressed pax tar archive whose entry names are relative to the
 * folder, then returns the archive's byte size and SHA-256. writePackage walks the folder and
 * skips left-out entries without descending into them. It sorts the relative paths and hands them
 * to writeEntries, which opens a libarchive writer on a ".partial" file and calls addEntry once
 * per path. addEntry reads each entry with lstat, writes its header and, for a regular file,
 * streams its contents. The partial file is renamed onto the target only after the writer has
 * closed; any exception removes it first and then propagates.
 */
#include "release/release_package.h"

#include "platform/files.h"
#include "update/archive_errors.h"
#include "update/update_error.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace sonavel {
namespace fs = std::filesystem;
namespace {

// Deleters for unique_ptr, so the writer and each entry are freed on every exit path, including
// the UpdateError thrown from inside addEntry.
struct WriterFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// "sonavel.ini" and "sonavel-release" match only as whole top-level paths, so "sub/sonavel.ini" is
// packed; lastPathFileName matches by file name at any depth.
bool leftOut(const fs::path& relative) {
    const std::string name = relative.filename().string();
    return relative == "sonavel.ini" || relative == "sonavel-release" || name == lastPathFileName;
}

[[noreturn]] void failed(archive* writer, const fs::path& what) {
    throw UpdateError("nie można zapisać " + what.string() + " do pakietu: " + archiveErrorText(writer));
}

[[noreturn]] void unreadable(const fs::path& path) {
    throw UpdateError("nie można odczytać " + path.string() + ": " + std::strerror(errno));
}

void addEntry(archive* writer, const fs::path& folder, const fs::path& relative) {
    const fs::path path = folder / relative;
    // lstat rather than stat, so a symbolic link is described and packed as a link instead of as
    // the file it points to.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        unreadable(path);
    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    // generic_string writes '/' separators, whatever the host's own separator is.
    archive_entry_set_pathname(entry.get(), relative.generic_string().c_str());
    archive_entry_set_mtime(entry.get(), info.st_mtime, 0);
    if (S_ISDIR(info.st_mode)) {
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        // Permissions are normalised rather than copied: folders always get 0755, files 0644 or
        // 0755, links 0777.
        archive_entry_set_perm(entry.get(), 0755);
    } else if (S_ISLNK(info.st_mode)) {
        const fs::path target = fs::read_symlink(path);
        // The target is resolved against the link's own folder. For example, "lib/a" pointing to
        // "../../etc" gives "lib/../../etc", which normalises to "../etc"; its first element is
        // "..", so the link is refused. A target of "a.so.1" stays inside and passes.
        const fs::path resolved = (relative.parent_path() / target).lexically_normal();
        if (target.is_absolute() || (!resolved.empty() && *resolved.begin() == ".."))
            throw UpdateError("dowiązanie " + path.string() + " prowadzi poza folder programu");
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_perm(entry.get(), 0777);
        archive_entry_set_symlink(entry.get(), target.c_str());
    } else if (S_ISREG(info.st_mode)) {
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        // Only the owner's execute bit decides between 0755 and 0644; other mode bits are dropped.
        archive_entry_set_perm(entry.get(), (info.st_mode & S_IXUSR) ? 0755 : 0644);
        archive_entry_set_size(entry.get(), info.st_size);
    } else {
        throw UpdateError(path.string() + " nie jest zwykłym plikiem, folderem ani dowiązaniem");
    }
    // The header must be written before any data; the size it declares comes from the lstat above.
    if (archive_write_header(writer, entry.get()) != ARCHIVE_OK)
        failed(writer, path);
    if (S_ISREG(info.st_mode)) {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            unreadable(path);
        std::vector<char> buffer(1 << 16);
        // read() returns false on the last, short chunk, but gcount() still holds its length, so
        // that chunk is written too. A 100000-byte file is written as 65536 and then 34464 bytes,
        // and the next read yields 0, which ends the loop.
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
            if (archive_write_data(writer, buffer.data(), static_cast<std::size_t>(in.gcount())) < 0)
                failed(writer, path);
        // End of file also sets failbit, so only badbit marks a real read error.
        if (in.bad())
            unreadable(path);
    }
}

void writeEntries(const fs::path& folder, const std::vector<fs::path>& entries, const fs::path& archivePath) {
    std::unique_ptr<archive, WriterFree> writer(archive_write_new());
    archive_write_set_format_pax_restricted(writer.get());
    archive_write_add_filter_gzip(writer.get());
    if (archive_write_open_filename(writer.get(), archivePath.c_str()) != ARCHIVE_OK)
        throw UpdateError("nie można utworzyć pakietu " + archivePath.string() + ": " +
                          archiveErrorText(writer.get()));
    for (const fs::path& relative : entries)
        addEntry(writer.get(), folder, relative);
    // Closing flushes the gzip stream and the tar trailer; a failure here means the archive is
    // incomplete.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        throw UpdateError("nie można zapisać pakietu " + archivePath.string() + ": " +
                          archiveErrorText(writer.get()));
}

} // namespace

FileDigest writePackage(const fs::path& folder, const fs::path& archivePath) {
    std::vector<fs::path> entries;
    // Without follow_directory_symlink, a link to a folder is listed as one entry and not entered,
    // so it is packed as a link.
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = it->path().lexically_relative(folder);
        if (leftOut(relative)) {
            it.disable_recursion_pending();
            continue;
        }
        entries.push_back(relative);
    }
    // The same folder always gives the same order of entries.
    std::sort(entries.begin(), entries.end());
    // Appends to the file name, e.g. "x.tar.gz" becomes "x.tar.gz.partial", in the same folder, so
    // the rename below stays within one file system.
    const fs::path temporary = fs::path(archivePath) += ".partial";
    try {
        writeEntries(folder, entries, temporary);
        std::error_code error;
        // Replaces an archive of the same name if one exists.
        fs::rename(temporary, archivePath, error);
        if (error)
            throw UpdateError("nie można zapisać pakietu " + archivePath.string() + ": " + error.message());
    } catch (...) {
        // A site folder never keeps half a package.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
    // The finished archive is read back whole into memory for its size and hash.
    const std::string bytes = readFileBytes(archivePath);
    return {bytes.size(), sha256Hex(bytes)};
}

} // namespace sonavel
