#include "acoustics/chamber_results.h"
#include "chamber/mapping_tables.h"
#include "chamber/result_cells.h"
#include "chamber/template_inputs.h"
#include "core/loaders_and_exporters.h"
#include "workbook/number_format.h"
#include "workbook/xlsx_values.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <pugixml.hpp>
#include <zip.h>

// The chamber's results workbook templates that stage 1 copies, read back with the program's own
// reader: every cell the kind reads lies in its sheet with a label beside it and holds a formula;
// the input map beside each template names its measurement cells. What the formulas compute is
// proved by a spreadsheet engine in the end-to-end tests.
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

// The formula of a cell of the template's sheet (sheet1.xml is "DANE", 2 "Obliczenia", 3
// "Obl_wskaźnika", 4 "DLa"); empty when the cell holds none.
std::string formulaOf(const fs::path& file, const std::string& sheet, const std::string& cell) {
    const std::vector<std::string> order{"DANE", "Obliczenia", "Obl_wskaźnika", "DLa"};
    const auto index = std::find(order.begin(), order.end(), sheet) - order.begin();
    const std::string xml =
        zipEntry(file, ("xl/worksheets/sheet" + std::to_string(index + 1) + ".xml").c_str());
    pugi::xml_document document;
    if (!document.load_buffer(xml.data(), xml.size()))
        return {};
    return document.select_node(("//c[@r='" + cell + "']/f").c_str()).node().text().get();
}

TEST_P(ChamberResultsTemplate, LabelsEveryMappedCell) {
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
            // Input cells are empty; result cells hold formulas whose results the template has not computed.
            EXPECT_EQ(sheet.cell(row, col).type, CellType::Empty) << key;
            if (entry.sheet == chamberSheetDane) {
                // The operator's input cells: label in column A, inside the used area.
                EXPECT_TRUE(sheet.inUsedArea(row, col)) << key;
                EXPECT_TRUE(isText(sheet, row, 0)) << key;
            } else {
                EXPECT_TRUE(labelled(sheet, row, col)) << key;
                EXPECT_NE(formulaOf(file(), entry.sheet, cellName(row, col)), "") << key;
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

// Every cell the report reads is a formula of the workbook's inputs; the band frequencies are written
// once (Obliczenia A14:A31) and every other frequency cell refers to them.
TEST_P(ChamberResultsTemplate, EveryResultCellIsAFormulaUnderItsLabel) {
    const Workbook book = openWorkbook(file());
    for (const Block& block : resultBlocks) {
        const Sheet& sheet = book.sheet(block.sheet);
        EXPECT_TRUE(isText(sheet, block.row - 1, block.col))
            << block.sheet << " " << block.row << "," << block.col;
        for (std::size_t row = block.row; row < block.row + block.rows; ++row)
            EXPECT_NE(formulaOf(file(), block.sheet, cellName(row, block.col)), "")
                << block.sheet << " " << cellName(row, block.col);
    }
    const Sheet& obliczenia = book.sheet(chamberSheetObliczenia);
    for (std::size_t band = 0; band < acoustics::bandCount; ++band) {
        EXPECT_EQ(obliczenia.cell(13 + band, 0).type, CellType::Number);
        EXPECT_EQ(obliczenia.cell(13 + band, 0).number, acoustics::nominalFrequencies[band]);
        EXPECT_EQ(formulaOf(file(), chamberSheetObliczenia, cellName(50 + band, 0)),
                  "A" + std::to_string(14 + band));
    }
    for (const auto& [row, col] : {std::pair{82u, 2u}, {82u, 3u}, {90u, 2u}, {90u, 3u}})
        EXPECT_TRUE(labelled(obliczenia, row, col) && isText(obliczenia, row, 1)) << row << "," << col;

    // And every cell whose value stage 1 stores and stage 2 checks.
    acoustics::RoomMeasurement room;
    room.reverbTimes.fill(2.0);
    const auto results = acoustics::computeChamberResults(room, room, {acoustics::chamberVolume, 1.0});
    for (const auto& cell : reverb_chamber::expectedResultCells(room, room, results))
        EXPECT_NE(formulaOf(file(), cell.sheet, cell.cell), "") << cell.sheet << " " << cell.cell;
}

// The input map beside the template names cells that hold no formula: empty ones for the
// measurements, the laboratory's defaults for the pressure and the volume, DANE B11 for the area.
TEST_P(ChamberResultsTemplate, InputMapNamesTheMeasurementCells) {
    const InputMap map = loadInputMap(inputMapPathFor(file()));
    const Workbook book = openWorkbook(file());
    const auto value = [&](const InputCell& input) {
        const auto place = parseCellReference(input.cell);
        return book.sheet(input.sheet).cell(place->row, place->col);
    };
    for (const MeasurementInputCells* state : {&map.empty, &map.withSample}) {
        std::vector<InputCell> cells(state->reverbTimes.begin(), state->reverbTimes.end());
        cells.push_back(state->temperature);
        cells.push_back(state->humidity);
        for (const InputCell& input : cells) {
            EXPECT_EQ(value(input).type, CellType::Empty) << input.cell;
            EXPECT_EQ(formulaOf(file(), input.sheet, input.cell), "") << input.cell;
        }
    }
    ASSERT_TRUE(map.pressure && map.volume && map.sampleArea);
    EXPECT_EQ(value(*map.pressure).number, acoustics::referencePressure);
    EXPECT_EQ(value(*map.volume).number, acoustics::chamberVolume);
    EXPECT_EQ(*map.sampleArea, (InputCell{"DANE", "B11"}));
    EXPECT_EQ(value(InputCell{"DLa", reverb_chamber::dlaEditionCell}).number, 2012);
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
