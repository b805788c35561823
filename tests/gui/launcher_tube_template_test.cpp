/*
 * Checks the tube results template in the source tree that stage 1 copies. zipEntry reads one raw
 * entry from the xlsm archive with libzip and returns empty text if the archive or entry cannot be
 * read, so a broken file fails the checks. The mapping test walks the three default tube mapping
 * tables and then loads them from the template; the date test links each cell's style index to its
 * number format through styles.xml.
 */
#include "core/loaders_and_exporters.h"
#include "tube/mapping_tables.h"
#include "workbook/number_format.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <pugixml.hpp>
#include <zip.h>

// The results workbook template that stage 1 of the tube kind copies: read back with the program's
// own reader, every cell the kind reads must lie inside sheet "DANE" with a label beside it.
namespace sonavel {
namespace {
namespace fs = std::filesystem;

const fs::path templateFile =
    fs::path(SONAVEL_SOURCE_DIR) / "resources/reports/impedanceTubeAbs/excel/resultsSheet.xlsm";

std::string zipEntry(const fs::path& file, const char* name) {
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr)
        return {};
    std::string bytes;
    zip_stat_t stat;
    if (zip_stat(archive, name, 0, &stat) == 0) {
        if (zip_file_t* entry = zip_fopen(archive, name, 0)) {
            bytes.resize(stat.size);
            // zip_fread returns -1 on error; the clamp to 0 leaves an empty string then, and a
            // short read trims the buffer.
            bytes.resize(std::max<zip_int64_t>(0, zip_fread(entry, bytes.data(), bytes.size())));
            zip_fclose(entry);
        }
    }
    zip_close(archive);
    return bytes;
}

TEST(TubeResultsTemplate, IsAMacroEnabledWorkbook) {
    EXPECT_NE(
        zipEntry(templateFile, "[Content_Types].xml")
            .find(
                R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.ms-excel.sheet.macroEnabled.main+xml"/>)"),
        std::string::npos);
}

TEST(TubeResultsTemplate, HoldsALabelledEmptyInputCellForEveryCellTheKindReads) {
    const Workbook book = openWorkbook(templateFile);
    const Sheet& dane = book.sheet("DANE");
    ImpedanceTubeMappings mappings = defaultImpedanceTubeMappings();
    int checked = 0;
    for (MappingTable* table : {&mappings.definitionsConfig, &mappings.reportConfig, &mappings.dbConfig}) {
        for (const auto& [key, entry] : *table) {
            // Entries with no sheet are not read from the workbook and are skipped.
            if (entry.sheet.empty())
                continue;
            ++checked;
            EXPECT_EQ(entry.sheet, "DANE") << key;
            EXPECT_TRUE(dane.inUsedArea(entry.row, entry.column)) << key;
            // Column 1 is the value column (B), with the label in column 0 (A) on the same row.
            EXPECT_EQ(entry.column, 1) << key;
            const Cell& label = dane.cell(entry.row, 0);
            EXPECT_EQ(label.type, CellType::Text) << key;
            EXPECT_FALSE(label.text.empty()) << key;
        }
        // Inside the used area nothing keeps a default: an empty template gives empty values,
        // so every report option is off.
        loadXlsData(book, *table, false);
        for (const auto& [key, entry] : *table) {
            if (!entry.sheet.empty()) {
                EXPECT_EQ(entry.value, "") << key;
            }
        }
    }
    // The three tables together hold 28 entries with a sheet.
    EXPECT_EQ(checked, 28);
}

// The date cells show dates when filled in, so the loader reads them as date text.
TEST(TubeResultsTemplate, DateCellsAreFormattedAsDates) {
    pugi::xml_document styles, sheet;
    const std::string stylesXml = zipEntry(templateFile, "xl/styles.xml");
    const std::string sheetXml = zipEntry(templateFile, "xl/worksheets/sheet1.xml");
    ASSERT_TRUE(styles.load_buffer(stylesXml.data(), stylesXml.size()));
    ASSERT_TRUE(sheet.load_buffer(sheetXml.data(), sheetXml.size()));
    std::map<int, std::string> codes;
    // Custom number formats, keyed by numFmtId.
    for (const auto& format : styles.select_nodes("//numFmt"))
        codes[format.node().attribute("numFmtId").as_int()] = format.node().attribute("formatCode").value();
    std::vector<int> formatOfStyle;
    // The s attribute of a cell is an index into this list of cellXfs entries.
    for (const auto& xf : styles.select_nodes("/styleSheet/cellXfs/xf"))
        formatOfStyle.push_back(xf.node().attribute("numFmtId").as_int());

    const auto showsDate = [&](const char* ref) {
        const auto cell = sheet.select_node((std::string("//c[@r='") + ref + "']").c_str()).node();
        const auto style = static_cast<std::size_t>(cell.attribute("s").as_int());
        if (!cell || style >= formatOfStyle.size())
            return false;
        const int id = formatOfStyle[style];
        // Ids with no custom format code are checked as built-in date formats.
        return codes.contains(id) ? isDateFormatCode(codes[id]) : isBuiltinDateFormatXlsx(id);
    };
    for (const char* dateCell : {"B26", "B27", "B38"})
        EXPECT_TRUE(showsDate(dateCell)) << dateCell;
    for (const char* otherCell : {"B3", "B29", "B32", "B49", "B61"})
        EXPECT_FALSE(showsDate(otherCell)) << otherCell;
}

} // namespace
} // namespace sonavel
