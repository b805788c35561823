/*
 * Opens an in-memory zip archive through libzip and hands out its parts whole or as streams. The
 * constructor fixes a byte budget from the file size. openPart checks a part's declared size
 * against what is left of it, and Stream::read charges every chunk it later inflates to the same
 * running total, so all parts of one package share the budget. A Stream keeps a pointer back to
 * its package and must not outlive it.
 */
#include "workbook/ooxml_package.h"

#include "workbook/workbook.h"

#include <algorithm>
#include <utility>
#include <zip.h>

namespace sonavel {
namespace {

// Sheet XML of real workbooks packs 5 to 30 times; a sheet of one repeated value or a template
// with large formatted blank ranges packs much more. Beyond these bounds the file is refused as a
// probable zip bomb: inflating them costs a few seconds at most.
constexpr std::uint64_t minimumBudget = 256ull << 20;
constexpr std::uint64_t maximumBudget = 2ull << 30;
constexpr std::uint64_t expansionRatio = 200;

std::string zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

std::string archiveErrorText(zip_t* archive) {
    return zip_error_strerror(zip_get_error(archive));
}

[[noreturn]] void throwBrokenArchive(const std::string& detail) {
    throw WorkbookError("plik ma nagłówek archiwum ZIP, ale archiwum jest uszkodzone lub obcięte (" + detail +
                        ")");
}

} // namespace

OoxmlPackage::OoxmlPackage(std::span<const unsigned char> bytes) {
    // For example, a 1 MiB file gives 200 MiB, raised to 256 MiB; a 10 MiB file gives 2000 MiB; a
    // 20 MiB file gives 4000 MiB, cut to 2 GiB.
    budget_ = std::clamp<std::uint64_t>(bytes.size() * expansionRatio, minimumBudget, maximumBudget);
    zip_error_t error;
    zip_error_init(&error);
    // With freep 0 the source does not take ownership of the bytes, so the caller's buffer has to
    // stay alive as long as the package.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throwBrokenArchive(text);
    }
    archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive_) {
        // After a failed open the source still belongs to the caller, so it is freed here before
        // throwing.
        zip_source_free(source);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throwBrokenArchive(text);
    }
    zip_error_fini(&error);
}

OoxmlPackage::~OoxmlPackage() {
    if (archive_)
        zip_discard(archive_);
}

std::int64_t OoxmlPackage::locate(std::string_view name) const {
    const std::string key(name);
    // Gives -1 when no entry has this name.
    return zip_name_locate(archive_, key.c_str(), ZIP_FL_NOCASE);
}

bool OoxmlPackage::hasPart(std::string_view name) const {
    return locate(name) >= 0;
}

void OoxmlPackage::charge(std::uint64_t bytes, const std::string& name, std::uint64_t ahead) {
    used_ += bytes;
    // used_ is tested against budget_ first, so budget_ - used_ cannot wrap below zero. With a 256
    // MiB budget, 200 MiB used and 100 MiB announced ahead, 100 > 56 and the part is refused.
    if (used_ > budget_ || ahead > budget_ - used_)
        throw WorkbookError("część " + name +
                            " rozpakowuje się do rozmiaru niewspółmiernego z rozmiarem pliku "
                            "(plik uszkodzony albo spreparowany)");
}

OoxmlPackage::Stream OoxmlPackage::openPart(std::string_view name) {
    const std::string key(name);
    const std::int64_t index = locate(name);
    if (index < 0)
        throw WorkbookError("brak części " + key);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) != 0)
        throwBrokenArchive(key + ": " + archiveErrorText(archive_));
    // A declared size beyond the budget is refused before anything is inflated.
    if (stat.valid & ZIP_STAT_SIZE)
        charge(0, key, stat.size);
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        throw WorkbookError("część " + key + " jest zaszyfrowana");
    zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
    if (!file) {
        const int code = zip_error_code_zip(zip_get_error(archive_));
        // libzip reports a missing password, a wrong password and an unsupported encryption as
        // open errors; all three read as an encrypted part rather than a broken archive.
        if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
            throw WorkbookError("część " + key + " jest zaszyfrowana");
        throwBrokenArchive(key + ": " + zipErrorText(code));
    }
    return Stream(*this, file, key);
}

std::string OoxmlPackage::readPart(std::string_view name, std::size_t limit) {
    Stream stream = openPart(name);
    std::string content;
    char chunk[1 << 16];
    // Stream::read charges each chunk to the budget, and the chunk is checked against the limit
    // before it is appended, so content never grows past limit.
    while (const std::size_t got = stream.read(chunk, sizeof chunk)) {
        if (content.size() + got > limit)
            throw WorkbookError("część " + std::string(name) + " jest zbyt duża (ponad " +
                                std::to_string(limit >> 20) + " MB)");
        content.append(chunk, got);
    }
    return content;
}

OoxmlPackage::Stream::Stream(OoxmlPackage& package, zip_file* file, std::string name)
    : package_(&package), file_(file), name_(std::move(name)) {}

OoxmlPackage::Stream::Stream(Stream&& other) noexcept
    : package_(other.package_), file_(std::exchange(other.file_, nullptr)), name_(std::move(other.name_)) {}

OoxmlPackage::Stream::~Stream() {
    if (file_)
        zip_fclose(file_);
}

std::size_t OoxmlPackage::Stream::read(char* out, std::size_t size) {
    const zip_int64_t got = zip_fread(file_, out, size);
    if (got < 0)
        throwBrokenArchive(name_ + ": " + zip_error_strerror(zip_file_get_error(file_)));
    // Only bytes actually inflated are added to used_; openPart compared the declared size without
    // adding it.
    package_->charge(static_cast<std::size_t>(got), name_);
    return static_cast<std::size_t>(got);
}

} // namespace sonavel
