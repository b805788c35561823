/*
 * Parses a compound file held in memory and reads whole streams out of it. The constructor checks
 * the header and gathers the allocation table from the header's DIFAT entries and any chained
 * DIFAT sectors. It then reads the directory through that table and records each stream entry
 * found among the root storage's children. readStream looks a name up and copies the stream from
 * regular sectors through the allocation table, or, below the header's size cutoff, from 64-byte
 * pieces of the mini stream through the mini table. Every chain walk is bounded, so loops and
 * out-of-range links throw instead of hanging or reading outside the bytes.
 */
#include "workbook/cfb.h"

#include "platform/text_decoding.h"
#include "workbook/xls_error.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace sonavel {
namespace {

// Allocation-table markers for the end of a chain and an unused sector. noStream is the same
// value, used as an empty directory link.
constexpr std::uint32_t endOfChain = 0xFFFFFFFE;
constexpr std::uint32_t freeSector = 0xFFFFFFFF;
constexpr std::uint32_t noStream = 0xFFFFFFFF;
constexpr std::size_t headerDifatEntries = 109;
constexpr std::size_t directoryEntrySize = 128;
// Matches the mini sector shift of 6 that the constructor demands.
constexpr std::size_t miniSectorSize = 64;
// For chains whose length nothing else tells: the directory and the mini stream's table.
constexpr std::size_t wholeChain = SIZE_MAX;

// The eight bytes that hasSignature compares against the start of the input.
constexpr unsigned char signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t le64(const unsigned char* p) {
    return static_cast<std::uint64_t>(le32(p)) | static_cast<std::uint64_t>(le32(p + 4)) << 32;
}

// Reads a directory entry's UTF-16 name, taking its byte length at offset 64 capped to the 64-byte
// name field and stopping at the first zero unit. An odd length drops the last byte. ASCII
// capitals are lowered, so "Workbook" becomes "workbook".
std::string foldedName(const unsigned char* entry) {
    const std::size_t byteLength = std::min<std::size_t>(le16(entry + 64), 64);
    std::string name;
    for (std::size_t i = 0; i + 1 < byteLength; i += 2) {
        const std::uint16_t unit = le16(entry + i);
        if (unit == 0)
            break;
        // Non-ASCII characters never occur in the names looked for; keep them distinct from all.
        name.push_back(unit < 0x80 ? static_cast<char>(unit >= 'A' && unit <= 'Z' ? unit + 32 : unit)
                                   : '\x7f');
    }
    return name;
}

} // namespace

// Input shorter than eight bytes is simply not a compound file.
bool CompoundFile::hasSignature(std::span<const unsigned char> bytes) {
    return bytes.size() >= sizeof signature &&
           std::equal(std::begin(signature), std::end(signature), bytes.begin());
}

CompoundFile::CompoundFile(std::span<const unsigned char> bytes) : bytes_(bytes) {
    if (!hasSignature(bytes))
        throw XlsFormatError("to nie jest plik w formacie Excel 97–2003 (.xls)");
    if (bytes.size() < 512)
        throwCorrupt("nagłówek pliku jest niepełny");
    const unsigned char* header = bytes.data();
    const std::uint16_t sectorShift = le16(header + 30);
    // Accepts only 512- or 4096-byte sectors, a mini sector shift of 6 and the byte-order value
    // 0xFFFE.
    if ((sectorShift != 9 && sectorShift != 12) || le16(header + 32) != 6 || le16(header + 28) != 0xFFFE)
        throwCorrupt("nieprawidłowy nagłówek pliku");
    sectorSize_ = std::size_t{1} << sectorShift;
    const bool version3 = sectorShift == 9;
    if (bytes.size() <= sectorSize_)
        throwCorrupt("plik kończy się po nagłówku");
    // A last sector cut short is tolerated as long as nothing needs its missing part.
    sectorCount_ = (bytes.size() - sectorSize_ + sectorSize_ - 1) / sectorSize_;
    miniCutoff_ = le32(header + 56);
    firstMiniFat_ = le32(header + 60);

    // The allocation table's own sectors: the first 109 are listed in the header, the rest in a
    // chain of DIFAT sectors whose last entry points to the next one.
    const std::uint32_t fatSectorCount = le32(header + 44);
    // Every FAT sector is itself a sector of the file, so a count above sectorCount_ is damage.
    // The check also bounds the reserve below.
    if (fatSectorCount > sectorCount_)
        throwCorrupt("tablica alokacji jest większa niż plik");
    std::vector<std::uint32_t> fatSectors;
    fatSectors.reserve(fatSectorCount);
    bool listEnded = false;
    // Ends the list at the first free or end-of-chain marker and rejects ids past the file.
    auto take = [&](std::uint32_t id) {
        if (id == freeSector || id == endOfChain) {
            listEnded = true;
            return;
        }
        if (id >= sectorCount_)
            throwCorrupt("tablica alokacji wskazuje poza koniec pliku");
        fatSectors.push_back(id);
    };
    for (std::size_t i = 0; i < headerDifatEntries && !listEnded && fatSectors.size() < fatSectorCount; ++i)
        take(le32(header + 76 + 4 * i));
    std::uint32_t difat = le32(header + 68);
    std::size_t difatSteps = 0;
    const std::size_t entriesPerSector = sectorSize_ / 4;
    // Each DIFAT sector gives entriesPerSector − 1 ids (127 for 512-byte sectors), and its last
    // four bytes link the next one. difatSteps bounds the walk by the sector count, so a loop
    // throws.
    while (!listEnded && fatSectors.size() < fatSectorCount && difat != endOfChain && difat != freeSector) {
        if (difat >= sectorCount_)
            throwCorrupt("łańcuch tablicy alokacji wskazuje poza koniec pliku");
        if (++difatSteps > sectorCount_)
            throwCorrupt("łańcuch tablicy alokacji jest zapętlony");
        const auto block = sector(difat);
        // A DIFAT sector must be whole because its link sits in its last four bytes.
        if (block.size() < sectorSize_)
            throwCorrupt("tablica alokacji jest ucięta");
        for (std::size_t i = 0; i + 1 < entriesPerSector && !listEnded && fatSectors.size() < fatSectorCount;
             ++i)
            take(le32(block.data() + 4 * i));
        difat = le32(block.data() + sectorSize_ - 4);
    }
    if (fatSectors.empty())
        throwCorrupt("brak tablicy alokacji");
    // Reserves room for a full sector of entries per FAT sector. Entries that a cut-off last
    // sector lacks stay marked free.
    fat_.assign(fatSectors.size() * entriesPerSector, freeSector);
    for (std::size_t k = 0; k < fatSectors.size(); ++k) {
        const auto block = sector(fatSectors[k]);
        for (std::size_t i = 0; i < block.size() / 4; ++i)
            fat_[k * entriesPerSector + i] = le32(block.data() + 4 * i);
    }

    // The directory: a red-black tree of entries per storage. Only the root storage's children
    // matter here; walking the tree with a visited mark keeps a looping tree finite.
    std::vector<unsigned char> directory;
    // The directory's chain has no recorded length, so it is followed to its end marker, bounded
    // by the table's size.
    for (std::uint32_t id : followChain(le32(header + 48), fat_, wholeChain)) {
        const auto block = sector(id);
        directory.insert(directory.end(), block.begin(), block.end());
    }
    const std::size_t entryCount = directory.size() / directoryEntrySize;
    // The first entry must be the root storage, type 5 at byte 66.
    if (entryCount == 0 || directory[66] != 5)
        throwCorrupt("brak katalogu głównego");
    auto entryAt = [&](std::size_t index) { return directory.data() + index * directoryEntrySize; };
    // For 512-byte sectors only the low 32 bits of a stream size are kept.
    auto sizeOf = [&](const unsigned char* entry) {
        const std::uint64_t size = le64(entry + 120);
        return version3 ? size & 0xFFFFFFFF : size;
    };
    // The root entry's start and size locate the mini stream that readMini reads.
    root_ = {"", le32(entryAt(0) + 116), sizeOf(entryAt(0))};
    std::vector<bool> visited(entryCount, false);
    // The walk starts from the root's child link and uses pending as an explicit stack.
    std::vector<std::uint32_t> pending{le32(entryAt(0) + 76)};
    while (!pending.empty()) {
        const std::uint32_t index = pending.back();
        pending.pop_back();
        if (index == noStream)
            continue;
        // A link outside the directory, or an entry seen twice, throws instead of looping.
        if (index >= entryCount || visited[index])
            throwCorrupt("katalog pliku jest uszkodzony");
        visited[index] = true;
        const unsigned char* entry = entryAt(index);
        // Only type 2 entries (streams) are kept. Other entries are visited for their sibling
        // links, but their own children are never pushed, so nested streams stay out of streams_.
        if (entry[66] == 2)
            streams_.push_back({foldedName(entry), le32(entry + 116), sizeOf(entry)});
        pending.push_back(le32(entry + 68));
        pending.push_back(le32(entry + 72));
    }
}

// Sector id n starts at (n + 1) × sectorSize because the header fills the first slot; id 0 sits at
// byte 512 with 512-byte sectors. The last sector may come back shorter when the file is cut.
std::span<const unsigned char> CompoundFile::sector(std::uint32_t id) const {
    const std::size_t offset = (std::size_t{id} + 1) * sectorSize_;
    if (id >= sectorCount_ || offset >= bytes_.size())
        throwCorrupt("sektor poza końcem pliku");
    return bytes_.subspan(offset, std::min(sectorSize_, bytes_.size() - offset));
}

// Collects at most wanted ids and stops at the end marker. The free marker, or any id past the
// table, throws. A chain longer than the table must repeat an id, which is why the table's size
// bounds it.
std::vector<std::uint32_t> CompoundFile::followChain(std::uint32_t start,
                                                     const std::vector<std::uint32_t>& table,
                                                     std::size_t wanted) const {
    std::vector<std::uint32_t> chain;
    chain.reserve(std::min(wanted, table.size()));
    std::uint32_t current = start;
    while (chain.size() < wanted && current != endOfChain) {
        if (current >= table.size())
            throwCorrupt("łańcuch sektorów wskazuje poza plik");
        // A chain cannot be longer than the table without visiting some sector twice.
        if (chain.size() >= table.size())
            throwCorrupt("łańcuch sektorów jest zapętlony");
        chain.push_back(current);
        current = table[current];
    }
    return chain;
}

std::vector<unsigned char> CompoundFile::readRegular(std::uint32_t start, std::uint64_t size) const {
    // Bounding size by the bytes of all sectors keeps the later casts to size_t exact.
    if (size > std::uint64_t{sectorCount_} * sectorSize_)
        throwCorrupt("strumień jest dłuższy niż plik");
    // Sectors needed, rounded up. For 1000 bytes with 512-byte sectors this is 2, and the second
    // supplies 488 bytes.
    const std::size_t wanted = (static_cast<std::size_t>(size) + sectorSize_ - 1) / sectorSize_;
    const auto chain = followChain(start, fat_, wanted);
    if (chain.size() < wanted)
        throwCorrupt("strumień kończy się przed swoją zapisaną długością");
    std::vector<unsigned char> data(static_cast<std::size_t>(size));
    std::size_t written = 0;
    for (std::uint32_t id : chain) {
        const auto block = sector(id);
        const std::size_t n = std::min(block.size(), data.size() - written);
        // A short sector is allowed only as the last piece; a short sector that leaves bytes
        // unfilled throws.
        if (n < sectorSize_ && written + n < data.size())
            throwCorrupt("strumień wychodzi poza koniec pliku");
        std::memcpy(data.data() + written, block.data(), n);
        written += n;
    }
    return data;
}

// Reads the whole mini stream and the mini table again on every call.
std::vector<unsigned char> CompoundFile::readMini(std::uint32_t start, std::uint64_t size) const {
    // Small streams live in 64-byte pieces of the mini stream, which the root entry holds.
    const std::vector<unsigned char> miniStream = readRegular(root_.start, root_.size);
    std::vector<std::uint32_t> miniFat;
    // The mini table's chain runs through the main FAT to its end, and each of its sectors splits
    // into 4-byte entries.
    for (std::uint32_t id : followChain(firstMiniFat_, fat_, wholeChain)) {
        const auto block = sector(id);
        for (std::size_t i = 0; i + 4 <= block.size(); i += 4)
            miniFat.push_back(le32(block.data() + i));
    }
    if (size > miniStream.size())
        throwCorrupt("mały strumień jest dłuższy niż jego kontener");
    // For example, 100 bytes need 2 mini sectors of 64 and 36 bytes. A size of 0 walks no chain
    // and returns an empty vector.
    const std::size_t wanted = (static_cast<std::size_t>(size) + miniSectorSize - 1) / miniSectorSize;
    const auto chain = followChain(start, miniFat, wanted);
    if (chain.size() < wanted)
        throwCorrupt("strumień kończy się przed swoją zapisaną długością");
    std::vector<unsigned char> data(static_cast<std::size_t>(size));
    std::size_t written = 0;
    for (std::uint32_t id : chain) {
        // Mini sector n sits at n × 64 inside the mini stream.
        const std::size_t offset = std::size_t{id} * miniSectorSize;
        const std::size_t n = std::min(miniSectorSize, data.size() - written);
        if (offset >= miniStream.size() || miniStream.size() - offset < n)
            throwCorrupt("mały strumień wskazuje poza swój kontener");
        std::memcpy(data.data() + written, miniStream.data() + offset, n);
        written += n;
    }
    return data;
}

const CompoundFile::Stream* CompoundFile::find(std::string_view name) const {
    // The key is folded by asciiLower to compare with the stored folded names. If names repeat,
    // the first in directory walk order wins.
    const std::string key = asciiLower(name);
    for (const auto& stream : streams_)
        if (stream.name == key)
            return &stream;
    return nullptr;
}

bool CompoundFile::hasStream(std::string_view name) const {
    return find(name) != nullptr;
}

std::vector<unsigned char> CompoundFile::readStream(std::string_view name) const {
    const Stream* stream = find(name);
    if (!stream)
        throwCorrupt("brak strumienia " + std::string(name));
    // Sizes strictly below the cutoff come from the mini stream: with a cutoff of 4096, 4095 bytes
    // are read as mini and 4096 as regular.
    if (stream->size < miniCutoff_)
        return readMini(stream->start, stream->size);
    return readRegular(stream->start, stream->size);
}

} // namespace sonavel
