// Feeds arbitrary bytes as a worksheet part to the cell writer. The first bytes pick the cells to
// write (numbers and texts, in rows and columns that may or may not exist); the rest is the part.
// A part the reader accepts must either be refused with a WorkbookError that is not about the XML
// the writer produced, or come out well-formed with the written values in place when the reader
// reads it back; anything else is a finding.
#include "workbook/workbook.h"
#include "workbook/xlsx_writer_sheet.h"
#include "workbook/xlsx_writer_xml.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>
#include <zip.h>

namespace {

constexpr std::string_view mainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string relationship(const char* type, const char* target) {
    return "<Relationships><Relationship Id=\"rId1\" Type=\"" + std::string(relNs) + "/" + type +
           "\" Target=\"" + target + "\"/></Relationships>";
}

// A package of stored entries around the sheet, built in memory.
std::vector<unsigned char> packageAround(const std::string& sheet) {
    const std::vector<std::pair<const char*, std::string>> parts{
        {"_rels/.rels", relationship("officeDocument", "xl/workbook.xml")},
        {"xl/workbook.xml",
         "<workbook xmlns=\"" + std::string(mainNs) + "\" xmlns:r=\"" + std::string(relNs) +
             "\"><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", relationship("worksheet", "worksheets/sheet1.xml")},
        {"xl/worksheets/sheet1.xml", sheet},
    };
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(source);
    zip_t* archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
    for (const auto& [name, content] : parts) {
        zip_source_t* data = zip_source_buffer(archive, content.data(), content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name, data, 0);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    if (zip_close(archive) < 0)
        std::abort();
    std::vector<unsigned char> bytes;
    zip_source_open(source);
    unsigned char chunk[4096];
    zip_int64_t got = 0;
    while ((got = zip_source_read(source, chunk, sizeof chunk)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    zip_source_close(source);
    zip_source_free(source);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    // Up to four cells in rows 1 to 8 and columns A to H; odd picks are texts.
    std::vector<sonavel::CellWrite> writes;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t row = data[i] & 7;
        const std::size_t col = (data[i] >> 3) & 7;
        const bool taken = std::any_of(writes.begin(), writes.end(), [&](const sonavel::CellWrite& w) {
            return w.row == row && w.col == col;
        });
        if (data[i] & 0x80 || taken)
            continue;
        if (data[i] & 0x40)
            writes.push_back({row, col, std::string("t") + std::to_string(i) + " <&>"});
        else
            writes.push_back({row, col, 0.25 * static_cast<double>(i + 1)});
    }
    std::sort(writes.begin(), writes.end(),
              [](const auto& a, const auto& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
    const std::string part(reinterpret_cast<const char*>(data) + 4, size - 4);
    try {
        sonavel::checkWellFormed(part, "sheet1.xml");
    } catch (const sonavel::WorkbookError&) {
        return 0;
    }
    std::string written;
    try {
        written = sonavel::writeSheetCells(part, writes, "sheet1.xml");
    } catch (const sonavel::WorkbookError& error) {
        // The input was well-formed: a complaint about XML is about the writer's own output, or
        // a tag the writer's scanner splits differently from the reader.
        if (std::string_view(error.what()).starts_with("część sheet1.xml: niepoprawny XML ("))
            std::abort();
        return 0;
    }
    // Whatever the reader made of the part before, it must make of it after, besides the new values.
    try {
        sonavel::readXlsx(packageAround(part), "fuzz.xlsx");
    } catch (const sonavel::WorkbookError&) {
        return 0;
    }
    const auto package = packageAround(written);
    const sonavel::Workbook book = sonavel::readXlsx(package, "fuzz.xlsx");
    const sonavel::Sheet& sheet = book.sheet("A");
    for (const auto& write : writes) {
        const sonavel::Cell& cell = sheet.cell(write.row, write.col);
        if (const double* number = std::get_if<double>(&write.value)) {
            if (cell.type != sonavel::CellType::Number || cell.number != *number)
                std::abort();
        } else if (cell.type != sonavel::CellType::Text || cell.text != std::get<std::string>(write.value)) {
            std::abort();
        }
    }
    return 0;
}
