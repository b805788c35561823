// Feeds arbitrary bytes to the .xlsx/.xlsm reader. An input that starts like a zip archive is read
// as a whole file. Any other input becomes one part of an otherwise valid, uncompressed package
// (its first byte picks which: worksheet, shared strings, styles, workbook or relationships), so
// that the fuzzer reaches the XML readers instead of spending itself on deflate streams and
// checksums. Clean outcomes are a workbook or a WorkbookError; anything else is a finding.
#include "workbook/workbook.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view mainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Checksum of a stored entry, using the reflected polynomial 0xEDB88320 that zip uses. The
// 256-entry table is built once, on the first call.
std::uint32_t crc32(std::string_view data) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
            entries[i] = c;
        }
        return entries;
    }();
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char ch : data)
        crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFF;
}

// Zip fields are little-endian, so the low byte goes first; put32 writes its low half first for
// the same reason.
void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

struct Part {
    std::string name;
    std::string content;
};

// A zip archive of stored (uncompressed) entries.
std::vector<unsigned char> storedZip(const std::vector<Part>& parts) {
    // out receives each local header followed by its data. directory collects the matching central
    // records, which go after all the data.
    std::string out;
    std::string directory;
    for (const auto& part : parts) {
        const auto offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = crc32(part.content);
        const auto size = static_cast<std::uint32_t>(part.content.size());
        const auto nameSize = static_cast<std::uint32_t>(part.name.size());
        // Local header: signature, version 20, no flags, method 0 (stored), and a zero time and
        // date in one 32-bit write. Both sizes are equal because nothing is compressed.
        put32(out, 0x04034B50);
        put16(out, 20);
        put16(out, 0);
        put16(out, 0);
        put32(out, 0);
        put32(out, crc);
        put32(out, size);
        put32(out, size);
        put16(out, nameSize);
        put16(out, 0);
        out += part.name;
        out += part.content;
        // Central record: version made by, version needed, flags, method, then time and date.
        // After the name length, one 32-bit zero covers both the extra-field and the comment
        // lengths.
        put32(directory, 0x02014B50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, size);
        put32(directory, size);
        put16(directory, nameSize);
        put32(directory, 0);
        put16(directory, 0); // first disk
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, offset);
        directory += part.name;
    }
    // End record: both disk numbers are zero, the entry count on this disk and in total are equal,
    // and the comment length is 0.
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054B50);
    put32(out, 0);
    put16(out, static_cast<std::uint32_t>(parts.size()));
    put16(out, static_cast<std::uint32_t>(parts.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return {out.begin(), out.end()};
}

// Type joins relNs and the short type: "worksheet" becomes the relationships namespace followed by
// "/worksheet".
std::string relationship(const char* id, const char* type, const char* target) {
    return std::string("<Relationship Id=\"") + id + "\" Type=\"" + std::string(relNs) + "/" + type +
           "\" Target=\"" + target + "\"/>";
}

// In the baseline package, A1 points at shared string 1, the rich-text item. The cell without an r
// attribute uses xf 1, which is the custom date format 164.
std::vector<unsigned char> packageAround(std::string_view input) {
    std::vector<Part> parts = {
        {"_rels/.rels",
         "<Relationships>" + relationship("rId1", "officeDocument", "xl/workbook.xml") + "</Relationships>"},
        {"xl/workbook.xml",
         "<workbook xmlns=\"" + std::string(mainNs) + "\" xmlns:r=\"" + std::string(relNs) +
             "\"><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships>" +
                                           relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
                                           relationship("rId2", "sharedStrings", "sharedStrings.xml") +
                                           relationship("rId3", "styles", "styles.xml") + "</Relationships>"},
        {"xl/sharedStrings.xml", "<sst><si><t>a</t></si><si><r><t>b</t></r></si></sst>"},
        {"xl/styles.xml",
         "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/></numFmts>"
         "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"14\"/></cellXfs>"
         "</styleSheet>"},
        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c "
                                     "s=\"1\"><v>43529</v></c></row>"
                                     "</sheetData></worksheet>"},
    };
    // Indices into parts: 5 is the sheet, 3 shared strings, 4 styles and 1 xl/workbook.xml. A
    // first byte of '<' (60) gives 60 % 5 = 0 and so the sheet, and 7 gives 2 and so shared
    // strings.
    static constexpr std::array<std::size_t, 5> targets = {5, 5, 3, 4, 1}; // sheets twice as often
    // Empty input leaves the baseline package untouched. Otherwise the first byte only picks a
    // part and is dropped, so a one-byte input empties the chosen part.
    if (!input.empty()) {
        const std::size_t target = targets[static_cast<unsigned char>(input[0]) % targets.size()];
        parts[target].content.assign(input.substr(1));
    }
    return storedZip(parts);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const unsigned char> input(data, size);
    static constexpr std::array<unsigned char, 4> zipMagic = {'P', 'K', 3, 4};
    try {
        // The length test comes first, so inputs shorter than four bytes are never compared past
        // their end.
        if (size >= zipMagic.size() && std::equal(zipMagic.begin(), zipMagic.end(), data)) {
            sonavel::readXlsx(input, "fuzz.xlsx");
        } else {
            const auto package = packageAround({reinterpret_cast<const char*>(data), size});
            sonavel::readXlsx(package, "fuzz.xlsx");
        }
    } catch (const sonavel::WorkbookError&) {
    }
    // A WorkbookError counts as a clean refusal; any other exception leaves the function and is
    // reported by the fuzzer.
    return 0;
}
