/*
 * Extracts a tar package with libarchive, which gets its bytes through PackageReader: that reader
 * reads the open file by offset and hashes everything it hands over. Each header is checked for
 * name, type, link target and the entry and byte limits before its permissions are narrowed and
 * its path is rewritten under the canonical target folder. Only after every entry is on disk are
 * the links resolved through the file system. Last, the reader hashes whatever the archive left
 * unread, so the returned digest covers the whole file.
 */
#include "update/package_unpack.h"

#include "update/archive_errors.h"
#include "update/update_error.h"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace sonavel {
namespace fs = std::filesystem;
namespace {

struct ReaderFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterFree {
    void operator()(archive* a) const { archive_write_free(a); }
};

// Reads the package for libarchive and hashes every byte on the way.
struct PackageReader {
    // pread leaves this descriptor's file position alone, so reading starts at byte 0 whatever
    // position the download left it at.
    int fd = -1;
    std::uint64_t offset = 0;
    Sha256 hash;
    // 64 KiB; readPackage hands libarchive a pointer into this buffer, so each block is only good
    // until the next read.
    std::vector<char> buffer = std::vector<char>(1 << 16);

    // The next bytes, none at the end; -1 with errno set when the file cannot be read.
    ssize_t next() {
        ssize_t read = 0;
        // A read interrupted by a signal is retried; every other result, including 0 at the end of
        // the file, goes back to the caller.
        do
            read = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        while (read < 0 && errno == EINTR);
        if (read > 0) {
            hash.add({buffer.data(), static_cast<std::size_t>(read)});
            offset += static_cast<std::uint64_t>(read);
        }
        return read;
    }

    // Hashes what libarchive left unread after the archive's end: the whole file is what counts.
    FileDigest digest() {
        ssize_t read = 0;
        // Reads to the end: tar padding after the end marker and any trailing bytes join the hash,
        // and offset becomes the file's size.
        while ((read = next()) > 0) {
        }
        if (read < 0)
            throw UpdateError(std::string("nie można odczytać pakietu: ") + std::strerror(errno));
        return {offset, hash.hex()};
    }
};

la_ssize_t readPackage(archive* a, void* client, const void** block) {
    auto& reader = *static_cast<PackageReader*>(client);
    const ssize_t read = reader.next();
    if (read < 0) {
        archive_set_error(a, errno, "nie można odczytać pakietu");
        // -1 tells libarchive the read failed; the error set just above is what it reports.
        return -1;
    }
    *block = reader.buffer.data();
    // A 0 from next() passes through as libarchive's end of data.
    return read;
}

[[noreturn]] void refuse(const std::string& entry, const std::string& why) {
    throw UpdateError("pakiet zawiera niedozwolony wpis \"" + entry + "\": " + why);
}

// libarchive's own refusals (writing through a link) and the disk's failures alike.
[[noreturn]] void writeFailed(const std::string& entry, archive* writer) {
    throw UpdateError("nie można rozpakować wpisu \"" + entry + "\" pakietu: " + archiveErrorText(writer));
}

bool escapes(const fs::path& relative) {
    const fs::path normal = relative.lexically_normal();
    // "a/../../b" normalizes to "../b" and escapes; "a/.." normalizes to "." and stays inside.
    return normal.is_absolute() || (!normal.empty() && *normal.begin() == "..");
}

// The entry's path inside the package with "." and empty components dropped; refuses absolute
// paths and ".." anywhere.
fs::path checkedPath(const char* name) {
    if (name == nullptr || *name == '\0')
        refuse("", "brak nazwy");
    const std::string text(name);
    // A leading slash is checked on the raw text, before iteration would turn it into a root
    // component.
    if (text.front() == '/')
        refuse(text, "ścieżka bezwzględna");
    fs::path clean;
    // "./bin//app" becomes "bin/app"; "./" becomes an empty path, which the caller takes as the
    // top folder.
    for (const fs::path& part : fs::path(text)) {
        // Any ".." is refused, even in "a/../b", which would stay inside.
        if (part == "..")
            refuse(text, "składnik \"..\" w ścieżce");
        if (part != "." && !part.empty())
            clean /= part;
    }
    return clean;
}

void checkLinkTarget(const std::string& entry, const fs::path& where, const char* target) {
    if (target == nullptr || *target == '\0')
        refuse(entry, "dowiązanie bez celu");
    const fs::path link(target);
    if (link.is_absolute())
        refuse(entry, "dowiązanie do ścieżki bezwzględnej " + link.string());
    // The target counts from the link's own folder. A link "bin/lib" to "../../x" gives
    // "bin/../../x", which normalizes to "../x" and is refused; a target of "../lib64" stays
    // inside.
    if (escapes(where.parent_path() / link))
        refuse(entry, "dowiązanie prowadzi poza pakiet (" + link.string() + ")");
}

// Links may lean on other links; only the file system can tell where a chain really ends.
void checkUnpackedLinks(const fs::path& root) {
    // The iterator does not descend through folder links by default, so each link is judged by
    // where it points and is not walked into.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_symlink())
            continue;
        // weakly_canonical follows every link of the chain that exists on disk, so a link leading
        // to another unpacked link ends where the chain really ends.
        const fs::path resolved =
            fs::weakly_canonical(it->path().parent_path() / fs::read_symlink(it->path()));
        const fs::path inside = resolved.lexically_relative(root);
        // A result starting with ".." lies outside root; an empty one means no path relative to
        // root could be formed.
        if (inside.empty() || escapes(inside))
            refuse(it->path().lexically_relative(root).string(), "dowiązanie prowadzi poza pakiet");
    }
}

} // namespace

FileDigest unpackPackage(int package, const fs::path& into, const UnpackLimits& limits) {
    // libarchive refuses to write through any symbolic link on the way, so the target is named by
    // its real path.
    const fs::path root = fs::canonical(into);
    std::unique_ptr<archive, ReaderFree> reader(archive_read_new());
    std::unique_ptr<archive, WriterFree> writer(archive_write_disk_new());
    if (!reader || !writer)
        throw UpdateError("nie można uruchomić biblioteki libarchive");
    // Tar is the only format read, bare or compressed with gzip or xz.
    archive_read_support_format_tar(reader.get());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_filter_xz(reader.get());
    // SECURE_SYMLINKS refuses to write through a link already on disk and SECURE_NODOTDOT refuses
    // ".." in the written paths. ARCHIVE_EXTRACT_TIME keeps the entries' modification times.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    PackageReader bytesRead;
    bytesRead.fd = package;
    // There is no open or close callback: the descriptor belongs to the caller and stays open.
    if (archive_read_open(reader.get(), &bytesRead, nullptr, readPackage, nullptr) != ARCHIVE_OK)
        throw UpdateError("nie można otworzyć pakietu: " + archiveErrorText(reader.get()));

    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
    archive_entry* entry = nullptr;
    while (true) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            throw UpdateError("uszkodzony pakiet: " + archiveErrorText(reader.get()));
        // Counted before any other check, so the top folder's entry counts too. With the default
        // of 100000, the 100001st header throws.
        if (++entries > limits.maxEntries)
            throw UpdateError("pakiet ma więcej niż " + std::to_string(limits.maxEntries) + " wpisów");
        const char* rawName = archive_entry_pathname(entry);
        const fs::path relative = checkedPath(rawName);
        const std::string name(rawName);
        // A hard link is refused whatever file type the entry reports.
        if (archive_entry_hardlink(entry) != nullptr)
            refuse(name, "dowiązanie twarde");
        const auto type = archive_entry_filetype(entry);
        if (type == AE_IFLNK)
            checkLinkTarget(name, relative, archive_entry_symlink(entry));
        else if (type != AE_IFREG && type != AE_IFDIR)
            refuse(name, "plik specjalny (urządzenie, FIFO lub gniazdo)");
        // Skipped only after its checks, so the existing root keeps its own permissions and times.
        if (relative.empty())
            continue; // the package's own top folder "./"
        // The declared size stops an oversized file before any of its bytes is written. The
        // running count below still guards, since blocks are counted as they arrive. The default
        // limit is 2 << 30 = 2147483648 bytes.
        if (type == AE_IFREG && archive_entry_size(entry) > 0 &&
            bytes + static_cast<std::uint64_t>(archive_entry_size(entry)) > limits.maxBytes)
            throw UpdateError("rozpakowany pakiet przekroczyłby " + std::to_string(limits.maxBytes) + " B");
        // No set-id bits and nothing writable by others, whatever the package says.
        archive_entry_set_perm(entry, (archive_entry_perm(entry) & 0755) | (type == AE_IFDIR ? 0700 : 0600));
        // The path is absolute under the canonical root, and it is built from the same cleaned
        // relative path the checks passed.
        archive_entry_set_pathname(entry, (root / relative).c_str());
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            writeFailed(name, writer.get());
        if (type == AE_IFREG) {
            const void* block = nullptr;
            std::size_t size = 0;
            la_int64_t offset = 0;
            int read = ARCHIVE_OK;
            // Each block's offset lets sparse regions land in place; bytes adds the sizes of the
            // blocks actually delivered.
            while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
                bytes += size;
                // Checked before the block is written, so no more than maxBytes reach the disk.
                if (bytes > limits.maxBytes)
                    throw UpdateError("rozpakowany pakiet przekroczyłby " + std::to_string(limits.maxBytes) +
                                      " B");
                if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                    writeFailed(name, writer.get());
            }
            // Data that ends with anything but ARCHIVE_EOF, a truncated package among the causes,
            // counts as a damaged package.
            if (read != ARCHIVE_EOF)
                throw UpdateError("uszkodzony pakiet: " + archiveErrorText(reader.get()));
        }
        // Folders and links also pass through finish_entry, so a disk failure on any entry is
        // reported under its name.
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            writeFailed(name, writer.get());
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        throw UpdateError("nie można dokończyć rozpakowania: " + archiveErrorText(writer.get()));
    // Runs once every entry exists, so a link whose target comes later in the package is judged
    // against its real chain.
    checkUnpackedLinks(root);
    // The bytes are hashed as they are read, so the digest describes exactly what was unpacked
    // even if the file's name was swapped meanwhile.
    return bytesRead.digest();
}

} // namespace sonavel
