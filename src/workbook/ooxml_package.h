#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct zip;
struct zip_file;

namespace sonavel {

// An OOXML package (a zip archive) held in memory. Every byte taken out of it is counted against
// one budget that grows with the size of the file, so a zip bomb or a part whose declared size
// lies ends in an error instead of eating the machine's memory or time.
// Errors are WorkbookError without the file name; the reader adds it.
class OoxmlPackage {
public:
    explicit OoxmlPackage(std::span<const unsigned char> bytes);
    ~OoxmlPackage();
    OoxmlPackage(const OoxmlPackage&) = delete;
    OoxmlPackage& operator=(const OoxmlPackage&) = delete;

    // Part names are compared without regard to case, as packages require; no leading slash.
    bool hasPart(std::string_view name) const;

    // A small part whole; refuses parts larger than `limit`.
    std::string readPart(std::string_view name, std::size_t limit);

    // A part read piece by piece, for the big ones (worksheets, shared strings).
    class Stream {
    public:
        Stream(Stream&&) noexcept;
        ~Stream();
        // Up to `size` bytes into `out`; 0 at the end of the part.
        std::size_t read(char* out, std::size_t size);

    private:
        friend class OoxmlPackage;
        Stream(OoxmlPackage& package, zip_file* file, std::string name);
        OoxmlPackage* package_;
        zip_file* file_;
        std::string name_;
    };
    Stream openPart(std::string_view name);

private:
    std::int64_t locate(std::string_view name) const;
    // Counts bytes taken out; `ahead` more are about to be.
    void charge(std::uint64_t bytes, const std::string& name, std::uint64_t ahead = 0);

    zip* archive_ = nullptr;
    std::uint64_t budget_ = 0;
    std::uint64_t used_ = 0;
};

} // namespace sonavel
