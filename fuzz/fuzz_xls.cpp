// Feeds arbitrary bytes to the .xls reader. An input that starts like a compound file is read as a
// whole file; any other input is taken as a workbook stream and laid into a minimal, valid
// compound file first, so that the fuzzer spends its time on the BIFF8 records as well as on the
// container. Clean outcomes are a workbook or a WorkbookError; anything else is a finding.
#include "workbook/cfb.h"
#include "workbook/workbook.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t sectorSize = 512;
constexpr std::uint32_t endOfChain = 0xFFFFFFFE;
constexpr std::uint32_t noEntry = 0xFFFFFFFF;

void put32(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

void putEntry(std::vector<unsigned char>& bytes, std::size_t at, const char* name, unsigned char type,
              std::uint32_t child, std::uint32_t start, std::uint32_t size) {
    const std::size_t length = std::strlen(name);
    for (std::size_t i = 0; i < length; ++i)
        bytes[at + 2 * i] = static_cast<unsigned char>(name[i]);
    bytes[at + 64] = static_cast<unsigned char>(2 * (length + 1));
    bytes[at + 66] = type;
    put32(bytes, at + 68, noEntry);
    put32(bytes, at + 72, noEntry);
    put32(bytes, at + 76, child);
    put32(bytes, at + 116, start);
    put32(bytes, at + 120, size);
}

// Sectors: the allocation table first, then the directory, then the stream.
std::vector<unsigned char> containerFor(const std::uint8_t* data, std::size_t size) {
    const std::size_t streamSize = std::max<std::size_t>(size, 4096);
    const std::size_t streamSectors = (streamSize + sectorSize - 1) / sectorSize;
    std::size_t fatSectors = 1;
    while (fatSectors * 128 < fatSectors + 1 + streamSectors)
        ++fatSectors;
    const std::size_t total = fatSectors + 1 + streamSectors;
    std::vector<unsigned char> bytes((total + 1) * sectorSize, 0);
    static constexpr unsigned char header[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(bytes.data(), header, sizeof header);
    const unsigned char fields[] = {0x3E, 0, 3, 0, 0xFE, 0xFF, 9, 0, 6, 0};
    std::memcpy(bytes.data() + 24, fields, sizeof fields);
    const auto directory = static_cast<std::uint32_t>(fatSectors);
    put32(bytes, 44, static_cast<std::uint32_t>(fatSectors));
    put32(bytes, 48, directory);
    put32(bytes, 56, 4096);
    put32(bytes, 60, endOfChain);
    put32(bytes, 68, endOfChain);
    for (std::size_t i = 0; i < 109; ++i)
        put32(bytes, 76 + 4 * i, i < fatSectors ? static_cast<std::uint32_t>(i) : noEntry);
    std::vector<std::uint32_t> fat(fatSectors * 128, noEntry);
    for (std::size_t i = 0; i < fatSectors; ++i)
        fat[i] = 0xFFFFFFFD;
    fat[directory] = endOfChain;
    for (std::size_t i = 0; i < streamSectors; ++i)
        fat[directory + 1 + i] =
            i + 1 < streamSectors ? static_cast<std::uint32_t>(directory + 2 + i) : endOfChain;
    for (std::size_t i = 0; i < fat.size(); ++i)
        put32(bytes, (i / 128 + 1) * sectorSize + 4 * (i % 128), fat[i]);
    const std::size_t entries = (std::size_t{directory} + 1) * sectorSize;
    putEntry(bytes, entries, "Root Entry", 5, 1, endOfChain, 0);
    putEntry(bytes, entries + 128, "Workbook", 2, noEntry, directory + 1,
             static_cast<std::uint32_t>(streamSize));
    putEntry(bytes, entries + 256, "", 0, noEntry, 0, 0);
    putEntry(bytes, entries + 384, "", 0, noEntry, 0, 0);
    if (size > 0)
        std::memcpy(bytes.data() + (std::size_t{directory} + 2) * sectorSize, data, size);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const unsigned char> input(data, size);
    try {
        if (sonavel::CompoundFile::hasSignature(input)) {
            sonavel::readXls(input, "fuzz.xls");
        } else {
            const auto file = containerFor(data, size);
            sonavel::readXls(file, "fuzz.xls");
        }
    } catch (const sonavel::WorkbookError&) {
    }
    return 0;
}
