#include "helpers/loaders_and_exporters.h"
#include "reports/impedanceTubeAbs/excelMapingDict.h"

#include <filesystem>
#include <gtest/gtest.h>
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
            if (entry.sheet.empty())
                continue;
            ++checked;
            EXPECT_EQ(entry.sheet, "DANE") << key;
            EXPECT_TRUE(dane.inUsedArea(entry.row, entry.column)) << key;
            EXPECT_EQ(entry.column, 1) << key;
            const Cell& label = dane.cell(entry.row, 0);
            EXPECT_EQ(label.type, CellType::Text) << key;
            EXPECT_FALSE(label.text.empty()) << key;
        }
        // Inside the used area nothing keeps a default: an empty template gives empty values,
        // so every report option is off.
        loadXlsData(book, *table, false);
        for (const auto& [key, entry] : *table)
            if (!entry.sheet.empty())
                EXPECT_EQ(entry.value, "") << key;
    }
    EXPECT_EQ(checked, 28);
}

} // namespace
} // namespace sonavel
