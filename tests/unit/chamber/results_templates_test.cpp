#include "helpers/loaders_and_exporters.h"
#include "platform/workbook/number_format.h"
#include "reports/reverbChamberAbs/excelMapingDict.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <pugixml.hpp>
#include <zip.h>

// The chamber's results workbook templates that stage 1 copies, read back with the program's own
// reader: every cell the kind reads lies in its sheet with a label beside it.
namespace sonavel {
namespace {
namespace fs = std::filesystem;

const fs::path excel = fs::path(SONAVEL_SOURCE_DIR) / "resources/reports/reverbChamberAbs/excel";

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

bool isText(const Sheet& sheet, std::size_t row, std::size_t col) {
    const Cell& cell = sheet.cell(row, col);
    return cell.type == CellType::Text && !cell.text.empty();
}

// A label left of the cell or above it.
bool labelled(const Sheet& sheet, std::size_t row, std::size_t col) {
    return (col > 0 && isText(sheet, row, col - 1)) || (row > 0 && isText(sheet, row - 1, col));
}

// The result blocks the report stage reads: sheet, first row and column (from 0), rows.
struct Block {
    const char* sheet;
    std::size_t row;
    std::size_t col;
    std::size_t rows;
};

const Block resultBlocks[] = {
    {chamberSheetObliczenia, 50, 0, 18},  {chamberSheetObliczenia, 50, 3, 18},
    {chamberSheetObliczenia, 13, 3, 18},  {chamberSheetObliczenia, 48, 6, 18},
    {chamberSheetObliczenia, 48, 8, 18},  {chamberSheetObliczenia, 48, 9, 18},
    {chamberSheetObliczenia, 48, 10, 18}, {chamberSheetWskaznik, 4, 0, 6},
    {chamberSheetWskaznik, 4, 2, 6},      {chamberSheetWskaznik, 4, 3, 6},
};

class ChamberResultsTemplate : public testing::TestWithParam<const char*> {
protected:
    fs::path file() const { return excel / GetParam(); }
};

TEST_P(ChamberResultsTemplate, IsAMacroEnabledWorkbookWithTheFourSheets) {
    EXPECT_NE(
        zipEntry(file(), "[Content_Types].xml")
            .find(
                R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.ms-excel.sheet.macroEnabled.main+xml"/>)"),
        std::string::npos);
    EXPECT_EQ(openWorkbook(file()).sheetNames(),
              (std::vector<std::string>{"DANE", "Obliczenia", "Obl_wskaźnika", "DLa"}));
}

TEST_P(ChamberResultsTemplate, LabelsEveryMappedCellAndLeavesItEmpty) {
    const Workbook book = openWorkbook(file());
    reverberation_chamber_mappings mappings = defaultReverberationChamberMappings();
    int checked = 0;
    for (MappingTable* table : {&mappings.definitionsConfig, &mappings.reportConfig, &mappings.dbConfig}) {
        for (const auto& [key, entry] : *table) {
            if (entry.sheet.empty())
                continue;
            ++checked;
            const Sheet& sheet = book.sheet(entry.sheet);
            const auto row = static_cast<std::size_t>(entry.row);
            const auto col = static_cast<std::size_t>(entry.column);
            EXPECT_EQ(sheet.cell(row, col).type, CellType::Empty) << key;
            if (entry.sheet == chamberSheetDane) {
                // The operator's input cells: label in column A, inside the used area.
                EXPECT_TRUE(sheet.inUsedArea(row, col)) << key;
                EXPECT_TRUE(isText(sheet, row, 0)) << key;
            } else {
                EXPECT_TRUE(labelled(sheet, row, col)) << key;
            }
        }
    }
    EXPECT_EQ(checked, 37 + 7 + 7);

    // In the empty form every report flag is off.
    loadXlsData(book, mappings.reportConfig, false);
    for (const auto& [key, entry] : mappings.reportConfig) {
        if (!entry.sheet.empty()) {
            EXPECT_EQ(entry.value, "") << key;
        }
    }
}

TEST_P(ChamberResultsTemplate, LabelsEveryResultBlockAndWritesItsBands) {
    const Workbook book = openWorkbook(file());
    for (const Block& block : resultBlocks) {
        const Sheet& sheet = book.sheet(block.sheet);
        EXPECT_TRUE(isText(sheet, block.row - 1, block.col))
            << block.sheet << " " << block.row << "," << block.col;
    }
    const Sheet& obliczenia = book.sheet(chamberSheetObliczenia);
    const double thirds[] = {100, 125,  160,  200,  250,  315,  400,  500,  630,
                             800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000};
    for (std::size_t band = 0; band < 18; ++band) {
        EXPECT_EQ(obliczenia.cell(50 + band, 0).type, CellType::Number);
        EXPECT_EQ(obliczenia.cell(50 + band, 0).number, thirds[band]);
        for (std::size_t col : {3, 6, 8, 9, 10})
            EXPECT_EQ(obliczenia.cell(48 + band + (col == 3 ? 2 : 0), col).type, CellType::Empty) << col;
    }
    const Sheet& index = book.sheet(chamberSheetWskaznik);
    const double octaves[] = {125, 250, 500, 1000, 2000, 4000};
    for (std::size_t band = 0; band < 6; ++band)
        EXPECT_EQ(index.cell(4 + band, 0).number, octaves[band]);
    for (const auto& [row, col] : {std::pair{82u, 2u}, {82u, 3u}, {90u, 2u}, {90u, 3u}})
        EXPECT_TRUE(labelled(obliczenia, row, col) && isText(obliczenia, row, 1)) << row << "," << col;
}

// The date cells show dates when filled in, so the loader reads them as date text; the flags tell
// the operator that any text switches them on.
TEST_P(ChamberResultsTemplate, DateCellsAreFormattedAsDatesAndFlagsExplained) {
    pugi::xml_document styles, sheet;
    const std::string stylesXml = zipEntry(file(), "xl/styles.xml");
    const std::string sheetXml = zipEntry(file(), "xl/worksheets/sheet1.xml");
    ASSERT_TRUE(styles.load_buffer(stylesXml.data(), stylesXml.size()));
    ASSERT_TRUE(sheet.load_buffer(sheetXml.data(), sheetXml.size()));
    std::map<int, std::string> codes;
    for (const auto& format : styles.select_nodes("//numFmt"))
        codes[format.node().attribute("numFmtId").as_int()] = format.node().attribute("formatCode").value();
    std::vector<int> formatOfStyle;
    for (const auto& xf : styles.select_nodes("/styleSheet/cellXfs/xf"))
        formatOfStyle.push_back(xf.node().attribute("numFmtId").as_int());
    const auto showsDate = [&](const char* ref) {
        const auto cell = sheet.select_node((std::string("//c[@r='") + ref + "']").c_str()).node();
        const auto style = static_cast<std::size_t>(cell.attribute("s").as_int());
        if (!cell || style >= formatOfStyle.size())
            return false;
        const int id = formatOfStyle[style];
        return codes.contains(id) ? isDateFormatCode(codes[id]) : isBuiltinDateFormatXlsx(id);
    };
    for (const char* dateCell : {"B26", "B27", "B38"})
        EXPECT_TRUE(showsDate(dateCell)) << dateCell;
    for (const char* otherCell : {"B3", "B29", "B32", "B49", "B61"})
        EXPECT_FALSE(showsDate(otherCell)) << otherCell;

    const Workbook book = openWorkbook(file());
    const Sheet& dane = book.sheet(chamberSheetDane);
    for (std::size_t row = 48; row <= 54; ++row)
        EXPECT_NE(dane.cell(row, 2).text.find("Dowolny tekst"), std::string::npos) << row;
}

INSTANTIATE_TEST_SUITE_P(BothWorkbooks, ChamberResultsTemplate,
                         testing::Values("resultsSheet.xlsm", "resultsSheetLudzie.xlsm"),
                         [](const auto& info) {
                             return std::string(info.param).substr(0, std::string(info.param).find('.'));
                         });

} // namespace
} // namespace sonavel
