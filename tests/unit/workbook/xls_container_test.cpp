/*
 * Builds in memory a compound file whose allocation table is too long for the header's list, puts
 * the small fixture's Workbook stream at its far end, and checks that readXls reaches it through
 * the DIFAT sector. fileNeedingDifat writes the header, the DIFAT sector, the table and the
 * directory with put32 and putEntry. Its looping variant makes the directory chain point at
 * itself, and reading that file must end in a WorkbookError rather than a hang.
 */
#include "corruption.h"
#include "workbook/cfb.h"
#include "workbook/workbook.h"

#include <cstring>
#include <gtest/gtest.h>

namespace sonavel {
namespace {

constexpr std::size_t sectorSize = 512;
constexpr std::uint32_t endOfChain = 0xFFFFFFFE;
constexpr std::uint32_t freeSector = 0xFFFFFFFF;
constexpr std::uint32_t fatCount = 110;         // one more than the header can list
constexpr std::uint32_t difatSector = fatCount; // right after the table's own sectors
constexpr std::uint32_t directorySector = fatCount + 1;
// A 512-byte table sector holds 128 four-byte entries, so the 109 sectors the header lists cover
// sectors 0 to 13951, and only table sector 109 covers 13952 onward.
constexpr std::uint32_t dataStart = 109 * 128; // first sector described by the 110th table sector

void put32(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// Fills one 128-byte directory entry: the name low byte first, its length in bytes with the
// terminator (22 for "Root Entry"), freeSector at 68 and 72, then child, first sector and size.
void putEntry(std::vector<unsigned char>& bytes, std::size_t at, const std::u16string& name,
              unsigned char type, std::uint32_t child, std::uint32_t start, std::uint32_t size) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        bytes[at + 2 * i] = static_cast<unsigned char>(name[i]);
        bytes[at + 2 * i + 1] = static_cast<unsigned char>(name[i] >> 8);
    }
    bytes[at + 64] = static_cast<unsigned char>(2 * (name.size() + 1));
    bytes[at + 66] = type;
    put32(bytes, at + 68, freeSector);
    put32(bytes, at + 72, freeSector);
    put32(bytes, at + 76, child);
    put32(bytes, at + 116, start);
    put32(bytes, at + 120, size);
}

// A version-3 compound file whose allocation table takes 110 sectors, so that the last of them is
// listed in a DIFAT sector rather than in the header, and whose workbook stream lies in the
// sectors only that last table sector describes (about 7 MB into the file).
std::vector<unsigned char> fileNeedingDifat(std::vector<unsigned char> stream, bool loopingDirectory) {
    // Pads the stream to whole sectors and to at least 4096 bytes, the value also written at
    // header offset 56: a 5000-byte stream becomes 5120 bytes, or 10 sectors.
    stream.resize(std::max<std::size_t>(4096, (stream.size() + sectorSize - 1) / sectorSize * sectorSize));
    const std::uint32_t streamSectors = static_cast<std::uint32_t>(stream.size() / sectorSize);
    const std::size_t totalSectors = dataStart + streamSectors;
    std::vector<unsigned char> bytes((totalSectors + 1) * sectorSize, 0);
    // The header takes the file's first 512 bytes, so sector 13952 starts at byte 13953 × 512 =
    // 7143936.
    auto sectorAt = [](std::uint32_t id) { return (std::size_t{id} + 1) * sectorSize; };

    static constexpr unsigned char signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(bytes.data(), signature, sizeof signature);
    const unsigned char fields[] = {0x3E, 0, 3, 0, 0xFE, 0xFF, 9, 0, 6, 0};
    std::memcpy(bytes.data() + 24, fields, sizeof fields);
    put32(bytes, 44, fatCount);
    put32(bytes, 48, directorySector);
    put32(bytes, 56, 4096);
    put32(bytes, 60, endOfChain);
    put32(bytes, 68, difatSector);
    put32(bytes, 72, 1);
    for (std::uint32_t i = 0; i < 109; ++i)
        put32(bytes, 76 + 4 * i, i);

    // The DIFAT sector lists only table sector 109, and its last four bytes end the DIFAT chain.
    for (std::uint32_t i = 0; i < 127; ++i)
        put32(bytes, sectorAt(difatSector) + 4 * i, i == 0 ? fatCount - 1 : freeSector);
    put32(bytes, sectorAt(difatSector) + 508, endOfChain);

    // The table has 110 × 128 = 14080 entries, so the stream must fit in the 128 sectors from
    // dataStart.
    std::vector<std::uint32_t> fat(fatCount * 128, freeSector);
    for (std::uint32_t i = 0; i < fatCount; ++i)
        fat[i] = 0xFFFFFFFD;
    fat[difatSector] = 0xFFFFFFFC;
    // A directory sector that names itself as its successor makes a chain that never ends, which
    // LoopingSectorChainIsAnErrorNotAHang depends on.
    fat[directorySector] = loopingDirectory ? directorySector : endOfChain;
    for (std::uint32_t i = 0; i < streamSectors; ++i)
        fat[dataStart + i] = i + 1 < streamSectors ? dataStart + i + 1 : endOfChain;
    for (std::size_t i = 0; i < fat.size(); ++i)
        put32(bytes, sectorAt(static_cast<std::uint32_t>(i / 128)) + 4 * (i % 128), fat[i]);

    // The root's child 1 is the Workbook entry, and the two empty entries fill the rest of the
    // 512-byte directory sector.
    putEntry(bytes, sectorAt(directorySector), u"Root Entry", 5, 1, endOfChain, 0);
    putEntry(bytes, sectorAt(directorySector) + 128, u"Workbook", 2, freeSector, dataStart,
             static_cast<std::uint32_t>(stream.size()));
    for (int i = 2; i < 4; ++i)
        putEntry(bytes, sectorAt(directorySector) + 128 * i, u"", 0, freeSector, 0, 0);
    std::memcpy(bytes.data() + sectorAt(dataStart), stream.data(), stream.size());
    return bytes;
}

std::vector<unsigned char> smallWorkbookStream() {
    const auto bytes = corruption::fixtureBytes("xls_small.xls");
    return CompoundFile(bytes).readStream("Workbook");
}

TEST(XlsContainer, AllocationTableListedPartlyInADifatSector) {
    const auto bytes = fileNeedingDifat(smallWorkbookStream(), false);
    const Workbook book = readXls(bytes, "difat.xls");
    ASSERT_EQ(book.sheetNames(), std::vector<std::string>{"A"});
    EXPECT_EQ(book.sheet("A").cell(0, 0), (Cell{CellType::Number, 1.0, {}}));
}

TEST(XlsContainer, LoopingSectorChainIsAnErrorNotAHang) {
    const auto bytes = fileNeedingDifat(smallWorkbookStream(), true);
    try {
        readXls(bytes, "pętla.xls");
        FAIL() << "a looping chain was read";
    } catch (const WorkbookError& error) {
        EXPECT_NE(std::string(error.what()).find("pętla.xls"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("zapętlony"), std::string::npos) << error.what();
    }
}

} // namespace
} // namespace sonavel
