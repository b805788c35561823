/*
 * Tests writeCells, which stores numbers and texts into named cells of an existing .xlsx or .xlsm
 * package in place. Each test copies a fixture into a per-test temporary folder and writes to it.
 * It then checks the result both through openWorkbook and through the raw XML of parts read back
 * with libzip. entries captures each member's inflated and stored bytes and compression method, so
 * untouched parts can be compared byte for byte. cellXml cuts one cell element out of a sheet's
 * XML for exact comparison.
 */
#include "platform/files.h"
#include "support/cells.h"
#include "support/temp_folder.h"
#include "workbook/workbook.h"
#include "workbook/xlsx_values.h"
#include "workbook/xlsx_writer.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <optional>
#include <zip.h>

namespace sonavel {
namespace {

using test::number;
using test::text;

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Fixtures come from a named subfolder: writer for packages to be written, workbook for the legacy
// .xls.
fs::path fixture(const std::string& folder, const std::string& name) {
    return fs::path(SONAVEL_FIXTURES_DIR) / folder / name;
}

// One zip entry as stored (raw, compressed) and as inflated.
struct Entry {
    std::string data;
    // Bytes exactly as stored in the archive, read with ZIP_FL_COMPRESSED, so a recompressed
    // member differs here even if its content does not.
    std::string raw;
    zip_uint16_t method = 0;
};

// Reads one member in 4096-byte chunks until zip_fread returns 0 or an error; with
// ZIP_FL_COMPRESSED the bytes come out without inflation. A member that fails to open records a
// failure and yields an empty string.
std::string readEntry(zip_t* archive, zip_uint64_t index, zip_flags_t flags) {
    zip_file_t* file = zip_fopen_index(archive, index, flags);
    EXPECT_NE(file, nullptr);
    std::string data;
    char chunk[4096];
    zip_int64_t got = 0;
    while (file && (got = zip_fread(file, chunk, sizeof chunk)) > 0)
        data.append(chunk, static_cast<std::size_t>(got));
    if (file)
        zip_fclose(file);
    return data;
}

// The package's entries in their stored order.
std::vector<std::pair<std::string, Entry>> entries(const fs::path& path) {
    int error = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency on open, so a package the writer
    // left malformed fails here.
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    EXPECT_NE(archive, nullptr) << path << " error " << error;
    std::vector<std::pair<std::string, Entry>> result;
    if (!archive)
        return result;
    // Members are collected by index, which keeps the stored order that the before-and-after
    // comparisons rely on.
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_index(archive, index, 0, &stat);
        result.emplace_back(stat.name, Entry{readEntry(archive, index, 0),
                                             readEntry(archive, index, ZIP_FL_COMPRESSED), stat.comp_method});
    }
    zip_close(archive);
    return result;
}

// Returns one part's inflated text by name; a missing part is recorded as a failure and yields an
// empty string.
std::string part(const fs::path& path, const std::string& name) {
    for (const auto& [entryName, entry] : entries(path))
        if (entryName == name)
            return entry.data;
    ADD_FAILURE() << "no part " << name;
    return {};
}

// The XML of one cell element, found by its reference.
std::string cellXml(const std::string& xml, const std::string& reference) {
    // The reference attribute is searched with its leading space, which also matches prefixed
    // elements such as x:c. An unknown reference returns empty, so the comparison fails showing
    // the whole expected text.
    const auto at = xml.find(" r=\"" + reference + "\"");
    if (at == std::string::npos)
        return {};
    const auto begin = xml.rfind('<', at);
    const auto tagEnd = xml.find('>', at);
    // A self-closing element ends at its ">". Otherwise the element runs to the first "c>" after
    // the start tag, the end of </c> or </x:c>.
    if (xml[tagEnd - 1] == '/')
        return xml.substr(begin, tagEnd + 1 - begin);
    const auto end = xml.find("c>", tagEnd);
    return xml.substr(begin, end + 2 - begin);
}

// Converts an A1 reference to zero-based row and column and reads that cell; the tests only pass
// references that parse.
const Cell& at(const Sheet& sheet, const std::string& reference) {
    const auto position = parseCellReference(reference);
    return sheet.cell(position->row, position->col);
}

// Gives each test a temporary folder into which fixtures are copied under their own names.
class XlsxWriter : public ::testing::Test {
protected:
    fs::path copy(const std::string& folder, const std::string& name) {
        const fs::path target = dir_ / name;
        fs::copy_file(fixture(folder, name), target, fs::copy_options::overwrite_existing);
        return target;
    }

    // dir_ is initialized from folder_, so folder_ must stay declared first.
    const test::TempFolder folder_;
    const fs::path dir_ = folder_.path();
};

TEST_F(XlsxWriter, ChangesOnlyTheNamedCellsOfARealWorkbook) {
    const fs::path file = copy("writer", "results_form.xlsm");
    // Snapshot of every member before writing, for the byte comparisons at the end.
    const auto before = entries(file);
    writeCells(file, {
                         {"Obliczenia", "B14", 5.0},                // a number replaced
                         {"Obliczenia", "B15", 5.25},               // a formatted blank input cell
                         {"Obliczenia", "C14", 2.75},               //
                         {"Obliczenia", "C83", 21.433333333333337}, // every digit kept
                         {"Obliczenia", "C85", 101.325},            // a row that does not exist
                         {"Obliczenia", "F14", 12.0},               // past the end of its row
                         {"Obliczenia", "D14", 1.23456789},         // a formula's cached result
                         {"Obliczenia", "E14", std::string("n/d")}, // a formula with a text result
                         {"Obl_wskaźnika", "G4", 0.55},
                         {"Obl_wskaźnika", "H4", std::string("(LM)")}, // a shared string replaced
                     });

    // Reading back shows the values as a reader sees them; the XML checks that follow show how
    // they were stored.
    const Workbook book = openWorkbook(file);
    const Sheet& calc = book.sheet("Obliczenia");
    const std::vector<std::pair<std::string, Cell>> expected{
        {"B14", number(5.0)},
        {"B15", number(5.25)},
        {"C14", number(2.75)},
        {"C83", number(21.433333333333337)},
        {"C85", number(101.325)},
        {"F14", number(12.0)},
        {"D14", number(1.23456789)},
        {"E14", text("n/d")},
        // Untouched cells, among them the other user of the shared string "pusta".
        {"A14", number(100)},
        {"D15", number(3.5)},
        {"B12", text("pusta")},
        {"B82", text("pusta")},
        {"A96", text("Wyniki wg PN-EN ISO 354")},
        {"D91", number(50.0)},
    };
    for (const auto& [reference, cell] : expected)
        EXPECT_EQ(at(calc, reference), cell) << reference;
    const Sheet& rating = book.sheet("Obl_wskaźnika");
    // Positions are zero-based: (3,6) is G4 and (3,7) is H4, while (10,6) is G11, which was not
    // written.
    EXPECT_EQ(rating.cell(3, 6), number(0.55));
    EXPECT_EQ(rating.cell(3, 7), text("(LM)"));
    EXPECT_EQ(rating.cell(10, 6), text("C"));
    EXPECT_EQ(book.sheet("DANE").cell(2, 1), text("Badanie pochłaniania dźwięku"));

    // Formulas stay; the value becomes their cached result, a text one typed "str".
    const std::string calcXml = part(file, "xl/worksheets/sheet2.xml");
    // The formula text stays and only its cached <v> changes, holding the number with every digit
    // given.
    EXPECT_EQ(cellXml(calcXml, "D14"), "<c r=\"D14\"><f>55.3*180.4/(343*C14)-55.3*180.4/(343*B14)</f>"
                                       "<v>1.23456789</v></c>");
    // A formula with a text result keeps its formula, is typed str and holds the text in <v>
    // rather than as an inline string.
    EXPECT_EQ(cellXml(calcXml, "E14"), "<c r=\"E14\" t=\"str\"><f>D14/$B$94</f><v>n/d</v></c>");
    // B15 was a formatted blank; its style index s="3" is kept and a <v> is added.
    EXPECT_EQ(cellXml(calcXml, "B15"), "<c r=\"B15\" s=\"3\"><v>5.25</v></c>");
    EXPECT_EQ(cellXml(calcXml, "C85"), "<c r=\"C85\"><v>101.325</v></c>");
    // The dimension widens to A12:F96 so that it takes in F14, written past the end of its row.
    EXPECT_THAT(calcXml, HasSubstr("<dimension ref=\"A12:F96\"/>"));
    // Row 85 did not exist, so it is created right after the end tag of the row before it, keeping
    // rows in order.
    EXPECT_THAT(calcXml, HasSubstr("</row><row r=\"85\"><c r=\"C85\">"));
    EXPECT_EQ(cellXml(part(file, "xl/worksheets/sheet3.xml"), "G4"), "<c r=\"G4\"><f>0.6</f><v>0.55</v></c>");

    // Every other part keeps its bytes, stored and inflated, and its place in the archive.
    const auto after = entries(file);
    // Members are compared in their order; only the two written sheets and the workbook part may
    // differ.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        const auto& [name, entry] = before[i];
        EXPECT_EQ(after[i].first, name);
        if (name == "xl/worksheets/sheet2.xml" || name == "xl/worksheets/sheet3.xml" ||
            name == "xl/workbook.xml")
            continue;
        EXPECT_EQ(after[i].second.data, entry.data) << name;
        EXPECT_EQ(after[i].second.raw, entry.raw) << name;
        EXPECT_EQ(after[i].second.method, entry.method) << name;
    }
    // The workbook part differs in the recalculation flag alone.
    std::string workbookXml = part(file, "xl/workbook.xml");
    // The writer sets fullCalcOnLoad so the formulas are recalculated when the file is opened.
    // Turning the flag back to 0 must give the original part exactly.
    const auto flag = workbookXml.find("fullCalcOnLoad=\"1\"");
    ASSERT_NE(flag, std::string::npos);
    // 18 is the length of fullCalcOnLoad="1" (14 letters, "=", and 3 for the quoted digit), so
    // exactly that attribute is swapped.
    workbookXml.replace(flag, 18, "fullCalcOnLoad=\"0\"");
    // before[8] takes the workbook part to be the ninth member in stored order, which the next
    // line confirms.
    EXPECT_EQ(workbookXml, before[8].second.data);
    EXPECT_EQ(before[8].first, "xl/workbook.xml");
}

TEST_F(XlsxWriter, TextsAreStoredInTheirCellsWhateverTheyHold) {
    const fs::path file = copy("writer", "results_form.xlsm");
    // The shared string table is captured to show that written texts never go into it.
    const std::string sharedBefore = part(file, "xl/sharedStrings.xml");
    const std::vector<std::string> texts{
        "zażółć & <gęślą> \"jaźń\" 'ó'",    " spacja z przodu i z tyłu ", "wiersz 1\nwiersz 2\twcięcie",
        "powrót\rkaretki i \x01 sterujący", "_x0041_ dosłownie",          "",
    };
    // B12 holds the shared string that B82 also shows; only B12 is written.
    std::vector<CellAssignment> cells{{"Obliczenia", "B12", std::string("pusta komora")}};
    // Each text goes to column C of DANE, one per row from C1, so text i is read back at row i,
    // column 2.
    for (std::size_t i = 0; i < texts.size(); ++i)
        cells.push_back({"DANE", "C" + std::to_string(i + 1), texts[i]});
    writeCells(file, cells);

    const Workbook book = openWorkbook(file);
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(book.sheet("DANE").cell(i, 2), text(texts[i])) << i;
    // The shared string of B12 stays in the table for B82, which still shows it.
    EXPECT_EQ(book.sheet("Obliczenia").cell(11, 1), text("pusta komora"));
    EXPECT_EQ(book.sheet("Obliczenia").cell(81, 1), text("pusta"));
    // The table is unchanged byte for byte: texts are written inline, so no other cell's string
    // index can shift.
    EXPECT_EQ(part(file, "xl/sharedStrings.xml"), sharedBefore);
    const std::string calcXml = part(file, "xl/worksheets/sheet2.xml");
    // The inline string keeps the cell's style s="2".
    EXPECT_EQ(cellXml(calcXml, "B12"),
              "<c r=\"B12\" s=\"2\" t=\"inlineStr\"><is><t>pusta komora</t></is></c>");
    const std::string daneXml = part(file, "xl/worksheets/sheet1.xml");
    // Leading and trailing spaces get xml:space="preserve" so that readers keep them.
    EXPECT_EQ(
        cellXml(daneXml, "C2"),
        "<c r=\"C2\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> spacja z przodu i z tyłu </t></is></c>");
    // A carriage return and a control byte are written as _x000D_ and _x0001_ escapes, and the
    // loop above shows they and the literal _x0041_ read back as given.
    EXPECT_THAT(cellXml(daneXml, "C4"), HasSubstr("powrót_x000D_karetki i _x0001_ sterujący"));
}

// Rows and cells created in their places, with the style a spreadsheet application would give
// them; spans and dimension widened; prefixed names and an empty sheet; calcPr before extLst.
TEST_F(XlsxWriter, CreatedCellsTakeTheirPlacesInEveryLayout) {
    const fs::path file = copy("writer", "layout.xlsx");
    writeCells(file, {
                         {"Układ", "A1", 0.0},
                         {"Układ", "B2", 7.0},
                         {"Układ", "C2", 14.0},
                         {"Układ", "E3", 2.0},
                         {"Układ", "B4", 1.5},
                         {"Układ", "B5", 20.0},
                         {"Układ", "D5", 4.0},
                         {"Układ", "A6", std::string("x")},
                         {"Prefiks", "B1", std::string("t")},
                         {"Prefiks", "A2", 3.0},
                         {"Pusty", "B2", 1.0},
                     });
    // The first sheet is compared whole. A1 gets a row placed before row 2, and row 2's span
    // widens to 1:3 for C2. E3 takes style 2 from the column entry for columns 5–6, and B4 takes
    // style 3 from its row, which has customFormat. Row 5 has no references, so B5 lands in its
    // second cell and D5 is appended with a reference. C2 keeps its formula and extLst.
    EXPECT_EQ(
        part(file, "xl/worksheets/sheet1.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<dimension ref=\"A1:E6\"/>"
        "<cols><col min=\"5\" max=\"6\" width=\"12\" style=\"2\" customWidth=\"1\"/></cols>"
        "<sheetData>\n"
        "  <row r=\"1\"><c r=\"A1\"><v>0</v></c></row>"
        "<row r=\"2\" spans=\"1:3\"><c r=\"A2\" t=\"inlineStr\"><is><t>wejście</t></is></c>"
        "<c r=\"B2\" s=\"1\"><v>7</v></c><c r=\"C2\"><f>B2*2</f><v>14</v>"
        "<extLst><ext uri=\"{11111111-1111-1111-1111-111111111111}\"/></extLst></c></row>\n"
        "  <row r=\"3\"><c r=\"E3\" s=\"2\"><v>2</v></c></row>"
        "<row r=\"4\" spans=\"1:3\" s=\"3\" customFormat=\"1\"><c r=\"B4\" s=\"3\"><v>1.5</v></c></row>\n"
        "  <row><c><v>1</v></c><c><v>20</v></c><c><v>3</v></c><c r=\"D5\"><v>4</v></c></row>\n"
        "  <row r=\"6\" spans=\"1:2\"><c r=\"A6\" t=\"inlineStr\"><is><t>x</t></is></c>"
        "<c r=\"B6\" s=\"1\"><v>6</v></c></row>\n"
        "</sheetData>"
        "<mergeCells count=\"1\"><mergeCell ref=\"A6:A7\"/></mergeCells>"
        "</worksheet>");
    // New rows and cells in the prefixed sheet use the same x: prefix as the elements already
    // there.
    EXPECT_EQ(
        part(file, "xl/worksheets/sheet2.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData>"
        "<x:row r=\"1\"><x:c r=\"A1\"><x:v>1</x:v></x:c>"
        "<x:c r=\"B1\" t=\"inlineStr\"><x:is><x:t>t</x:t></x:is></x:c></x:row>"
        "<x:row r=\"2\"><x:c r=\"A2\"><x:v>3</x:v></x:c></x:row></x:sheetData></x:worksheet>");
    // The empty sheet ends with the one-cell dimension B2 and a single row 2.
    EXPECT_EQ(part(file, "xl/worksheets/sheet3.xml"),
              "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
              "<dimension ref=\"B2\"/><sheetData><row r=\"2\"><c "
              "r=\"B2\"><v>1</v></c></row></sheetData></worksheet>");
    // calcPr with fullCalcOnLoad is placed after definedNames and before extLst, keeping extLst
    // last.
    EXPECT_THAT(part(file, "xl/workbook.xml"),
                HasSubstr("</definedNames><calcPr fullCalcOnLoad=\"1\"/><extLst>"));

    // Reading back confirms that the reader finds the cells of the unreferenced row 5 and the new
    // cells at their places.
    const Workbook book = openWorkbook(file);
    const Sheet& layout = book.sheet("Układ");
    EXPECT_EQ(layout.cell(4, 1), number(20.0));
    EXPECT_EQ(layout.cell(4, 3), number(4.0));
    EXPECT_EQ(layout.cell(5, 0), text("x"));
    EXPECT_EQ(book.sheet("Prefiks").cell(0, 1), text("t"));
    EXPECT_EQ(book.sheet("Pusty").cell(1, 1), number(1.0));
}

// libzip keeps the unchanged beginning of the package when it writes a later part; the memory it
// keeps must be its own (a text in the third sheet of a chamber template once freed it twice).
TEST_F(XlsxWriter, AnyOneSheetOfAPackageMayBeWrittenAgainAndAgain) {
    // The workbook is taken from the report resources under SONAVEL_SOURCE_DIR rather than from
    // the fixtures folder.
    const fs::path shipped = fs::path(SONAVEL_SOURCE_DIR) / "resources/reports/reverbChamberAbs/excel";
    const fs::path file = dir_ / "resultsSheet.xlsm";
    fs::copy_file(shipped / "resultsSheet.xlsm", file);
    const std::vector<CellAssignment> writes{{"DLa", "J27", std::string("A2")},
                                             {"Obl_wskaźnika", "G11", std::string("B")},
                                             {"Obl_wskaźnika", "G4", 0.85},
                                             {"Obliczenia", "G49", 0.25},
                                             {"DANE", "B3", std::string("Badanie")}};
    // Each assignment is a separate writeCells call, so the package is rewritten five times, one
    // cell per call.
    for (const CellAssignment& write : writes)
        writeCells(file, {write});
    // Every earlier value must survive all the later rewrites.
    const Workbook book = openWorkbook(file);
    EXPECT_EQ(at(book.sheet("DLa"), "J27"), text("A2"));
    EXPECT_EQ(at(book.sheet("Obl_wskaźnika"), "G11"), text("B"));
    EXPECT_EQ(at(book.sheet("Obl_wskaźnika"), "G4"), number(0.85));
    EXPECT_EQ(at(book.sheet("Obliczenia"), "G49"), number(0.25));
    EXPECT_EQ(at(book.sheet("DANE"), "B3"), text("Badanie"));
}

TEST_F(XlsxWriter, FileKeepsItsPermissionsAndNoTemporaryFileStays) {
    const fs::path file = copy("writer", "results_form.xlsm");
    // Permissions are set to owner read and write plus group read, and must be the same after the
    // rewrite.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    writeCells(file, {{"DANE", "B11", 12.5}});
    EXPECT_EQ(fs::status(file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The folder must hold only the written file, so no temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    EXPECT_EQ(openWorkbook(file).sheet("DANE").cell(10, 1), number(12.5));

    // Nothing to write leaves the file as it is, recalculation flag included.
    const std::string bytes = readFileBytes(file);
    const fs::path form = copy("writer", "results_form.xlsm");
    const std::string original = readFileBytes(form);
    // An empty list must not touch the file, not even to set the recalculation flag.
    writeCells(form, {});
    EXPECT_EQ(readFileBytes(form), original);
    EXPECT_NE(bytes, original);
}

TEST_F(XlsxWriter, ErrorsNameTheFileSheetAndCellAndLeaveTheFileAlone) {
    const fs::path file = copy("writer", "results_form.xlsm");
    // The original bytes; after every failing case the file must still match them.
    const std::string original = readFileBytes(file);
    struct Case {
        std::vector<CellAssignment> cells;
        std::vector<std::string> message;
    };
    // The first case pairs a valid write with one to a missing sheet, so one bad assignment must
    // stop the whole batch with nothing saved. The others cover row 0, digits before letters,
    // lower case, the same cell twice, NaN and invalid UTF-8.
    const Case cases[] = {
        {{{"Obliczenia", "B14", 1.0}, {"Wyniki", "D14", 1.0}}, {"brak arkusza \"Wyniki\" (komórka D14)"}},
        {{{"Obliczenia", "D0", 1.0}}, {"arkusz \"Obliczenia\", komórka \"D0\"", "to nie jest adres komórki"}},
        {{{"Obliczenia", "14D", 1.0}}, {"komórka \"14D\""}},
        {{{"Obliczenia", "d14", 1.0}}, {"komórka \"d14\""}},
        {{{"Obliczenia", "D14", 1.0}, {"Obliczenia", "D14", 2.0}}, {"komórka \"D14\"", "więcej niż raz"}},
        {{{"Obliczenia", "D14", std::numeric_limits<double>::quiet_NaN()}},
         {"komórka \"D14\"", "liczbą skończoną"}},
        {{{"DANE", "B3", std::string("z\xC5")}}, {"arkusz \"DANE\", komórka \"B3\"", "UTF-8"}},
    };
    for (const auto& c : cases) {
        try {
            writeCells(file, c.cells);
            // Reached only if writeCells returned without throwing.
            ADD_FAILURE() << "no error for " << c.message.front();
        } catch (const WorkbookError& error) {
            // Every message contains the file path followed by ": ", and each listed piece must
            // appear as well.
            EXPECT_THAT(error.what(), HasSubstr(file.string() + ": ")) << c.message.front();
            for (const auto& piece : c.message)
                EXPECT_THAT(error.what(), HasSubstr(piece));
        }
        EXPECT_EQ(readFileBytes(file), original);
    }

    // A legacy .xls file is refused for its format. A missing path must fail with a can't-open
    // message without creating the file, which the last line checks.
    const fs::path legacy = copy("workbook", "xlwt_basic.xls");
    const fs::path missing = dir_ / "brak.xlsm";
    for (const auto& [path, message] :
         {std::pair{legacy, std::string("tylko w tych formatach")},
          std::pair{missing, std::string("nie można otworzyć pliku " + missing.string())}}) {
        try {
            writeCells(path, {{"DANE", "B3", 1.0}});
            ADD_FAILURE() << "no error for " << path;
        } catch (const WorkbookError& error) {
            EXPECT_THAT(error.what(), HasSubstr(message));
            EXPECT_THAT(error.what(), HasSubstr(path.string()));
        }
    }
    EXPECT_FALSE(fs::exists(missing));
}

} // namespace
} // namespace sonavel
