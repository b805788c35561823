#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonavel {

// A read-only view of a compound file, the container of legacy Office documents: a small file
// system of sectors chained through allocation tables. Only streams of the root storage are
// offered, which is where workbooks keep theirs. Every structure is checked against the bytes
// present; damage throws XlsFormatError.
class CompoundFile {
public:
    static bool hasSignature(std::span<const unsigned char> bytes);

    explicit CompoundFile(std::span<const unsigned char> bytes);

    // Stream names compare without regard to ASCII case, as the container defines them.
    bool hasStream(std::string_view name) const;
    // The stream's bytes; throws XlsFormatError when the stream is missing or damaged.
    std::vector<unsigned char> readStream(std::string_view name) const;

private:
    struct Stream {
        std::string name; // ASCII letters folded to lower case
        std::uint32_t start = 0;
        std::uint64_t size = 0;
    };

    std::vector<std::uint32_t> followChain(std::uint32_t start, const std::vector<std::uint32_t>& table,
                                           std::size_t wanted) const;
    std::vector<unsigned char> readRegular(std::uint32_t start, std::uint64_t size) const;
    std::vector<unsigned char> readMini(std::uint32_t start, std::uint64_t size) const;
    std::span<const unsigned char> sector(std::uint32_t id) const;
    const Stream* find(std::string_view name) const;

    std::span<const unsigned char> bytes_;
    std::size_t sectorSize_ = 512;
    std::size_t sectorCount_ = 0;
    std::uint32_t miniCutoff_ = 4096;
    std::uint32_t firstMiniFat_ = 0;
    std::vector<std::uint32_t> fat_;
    std::vector<Stream> streams_;
    Stream root_;
};

} // namespace sonavel
