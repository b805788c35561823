/*
 * Checks that opening an .xlsx file gives the expected sheets, cells, date system and error
 * messages. Most tests open fixtures and compare cells by position. The large case table instead
 * finds each expected value by a label in column A, with the value in column B. The XlsxFiles
 * fixture copies fixtures into a per-test temporary folder under new names. That lets tests check
 * that files are read whatever their name and that error messages carry the exact path. openError
 * turns a WorkbookError into its message, so failure cases can be asserted on text.
 */
#include "support/cells.h"
#include "support/temp_folder.h"
#include "workbook/workbook.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>

namespace sonavel {
namespace {

using test::number;
using test::text;

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Builds the path of a fixture in the workbook subfolder of SONAVEL_FIXTURES_DIR.
fs::path fixture(const std::string& name) {
    return fs::path(SONAVEL_FIXTURES_DIR) / "workbook" / name;
}

// The cell in column B of the row whose column A holds `label`.
const Cell& caseCell(const Sheet& sheet, const std::string& label) {
    // Scans the sheet's stored cells for a column-A text equal to the label and returns the same
    // row's column-B cell, so cases depend only on their labels, not on row order.
    for (const auto& placed : sheet.cells())
        if (placed.col == 0 && placed.cell.text == label)
            return sheet.cell(placed.row, 1);
    // On a missing label the failure is recorded and a static default cell is returned, so the
    // caller's comparisons still run and the loop goes on with the other cases.
    ADD_FAILURE() << "no case " << label;
    static const Cell none;
    return none;
}

// Cells are built as {type, number, text}; a date keeps its serial in number and leaves text
// empty.
Cell date(double value) {
    return {CellType::Date, value, {}};
}
// Booleans are compared as the number 1 or 0.
Cell boolean(bool value) {
    return {CellType::Boolean, value ? 1.0 : 0.0, {}};
}
// An error carries its code in number; the codes are the ones the case table pairs with each error
// label.
Cell error(int code) {
    return {CellType::Error, static_cast<double>(code), {}};
}

// Renders type name, number and quoted text, so a type mismatch shows what was actually read.
std::string describe(const Cell& cell) {
    return std::string(cellTypeName(cell.type)) + " " + std::to_string(cell.number) + " \"" + cell.text +
           "\"";
}

TEST(XlsxReader, CellTypesAndCachedFormulaResults) {
    const Workbook book = openWorkbook(fixture("xlsx_cells.xlsx"));
    EXPECT_EQ(book.dateSystem(), DateSystem::Base1900);
    const Sheet& sheet = book.sheet("Komórki");
    // Serial of 2019-03-05 in the 1900 system; adding 14.5 / 24 of a day gives 14:30 the same day.
    const double march5 = dateToSerial(2019, 3, 5, DateSystem::Base1900);
    // #VALUE! and #SPILL! both expect code 15. A formula saved without a cached result expects a
    // default Cell. Built-in format ids 14, 22 and 47 and a custom date format read as dates. Id
    // 4, a custom number format and a style index outside the style list read as plain numbers.
    const struct {
        std::string label;
        Cell expected;
    } cases[] = {
        {"liczba", number(42)},
        {"liczba z wykładnikiem", number(1e-5)},
        {"formuła liczba", number(2)},
        {"formuła tekst", text("wynikA")},
        {"formuła pusty tekst", text("")},
        {"formuła prawda", boolean(true)},
        {"fałsz", boolean(false)},
        {"błąd #NULL!", error(0)},
        {"błąd #DIV/0!", error(7)},
        {"błąd #VALUE!", error(15)},
        {"błąd #REF!", error(23)},
        {"błąd #NAME?", error(29)},
        {"błąd #NUM!", error(36)},
        {"błąd #N/A", error(42)},
        {"błąd #GETTING_DATA", error(43)},
        {"błąd #SPILL!", error(15)},
        {"formuła bez wyniku", Cell{}},
        {"tekst wspólny z przebiegami", text("Ala ma kota")},
        {"pusty tekst wspólny", text("")},
        {"tekst wspólny z kodami _x", text("a\tb _x0041_ \xF0\x9F\x98\x80 x\r")},
        {"tekst wspólny wielowierszowy", text("wiersz 1\nwiersz 2 & <> \xC4\x85")},
        {"tekst wprost", text("wprost")},
        {"tekst wprost z przebiegami", text("abC")},
        {"data ISO z godziną", date(march5 + (14.5 / 24))},
        {"data ISO", date(march5)},
        {"format daty własny", date(43529)},
        {"format liczby własny", number(43529)},
        {"format daty 14", date(43529.5)},
        {"format daty 22", date(43529.25)},
        {"format liczby 4", number(43529)},
        {"format czasu 47", date(43529.001)},
        {"styl spoza listy", number(43529)},
    };
    // Each label is looked up on its own, so a missing one reports its failure without stopping
    // the remaining cases.
    for (const auto& c : cases) {
        const Cell& actual = caseCell(sheet, c.label);
        EXPECT_EQ(actual.type, c.expected.type) << c.label << ": " << describe(actual);
        EXPECT_DOUBLE_EQ(actual.number, c.expected.number) << c.label;
        EXPECT_EQ(actual.text, c.expected.text) << c.label;
    }
    // The formatted blanks in Z60 and AA60 hold nothing: the used area ends at the last case.
    EXPECT_EQ(sheet.rows(), std::size(cases));
    // Only columns A and B hold cells, so the used area is two columns wide.
    EXPECT_EQ(sheet.cols(), 2u);
}

TEST(XlsxReader, CellsAndRowsWithoutReferenceFollowThePreviousOneAndLaterCellsWin) {
    const Workbook book = openWorkbook(fixture("xlsx_cells.xlsx"));
    // Expected positions are zero-based (row, column). The cells and rows of this sheet carry no
    // references, so these are the places the reader gave them by their order in the file.
    const Sheet& sheet = book.sheet("Bez adresów");
    const struct {
        std::size_t row, col;
        Cell expected;
    } cases[] = {
        {0, 0, number(1)},    {0, 1, number(2)},  {0, 4, number(5)}, {0, 5, number(6)}, {3, 0, number(7)},
        {3, 1, text("obok")}, {2, 1, number(33)}, {4, 2, number(8)}, {4, 3, number(9)}, {5, 0, number(10)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sheet.cell(c.row, c.col), c.expected) << c.row << "," << c.col;
    // Comparing the count as well shows that no cell was placed anywhere besides the listed
    // positions.
    EXPECT_EQ(sheet.cells().size(), std::size(cases));
    // The used area reaches row 6 through (5,0) and column F through (0,5).
    EXPECT_EQ(sheet.rows(), 6u);
    EXPECT_EQ(sheet.cols(), 6u);
}

TEST(XlsxReader, OnlyWorksheetsAreSheetsInWorkbookOrder) {
    // Names are compared in order, including the Polish letters in the second sheet of the
    // openpyxl fixture.
    EXPECT_THAT(openWorkbook(fixture("xlsx_cells.xlsx")).sheetNames(),
                ::testing::ElementsAre("Komórki", "Bez adresów"));
    EXPECT_THAT(openWorkbook(fixture("xlsx_openpyxl.xlsx")).sheetNames(),
                ::testing::ElementsAre("Dane", "Wyniki ąęłńóśźż ĄĘŁŃÓŚŹŻ"));
}

TEST(XlsxReader, WorkbookSavedByOpenpyxl) {
    const Workbook book = openWorkbook(fixture("xlsx_openpyxl.xlsx"));
    const Sheet& sheet = book.sheet("Dane");
    const struct {
        std::size_t row, col;
        Cell expected;
    } cases[] = {
        {0, 0, text("Tytuł opracowania")},
        {0, 1, number(42)},
        {0, 2, number(0.00001)},
        {0, 3, number(1e16)},
        {0, 4, number(123.456)},
        {0, 5, boolean(true)},
        {0, 6, boolean(false)},
        {1, 0, date(dateToSerial(2019, 3, 5, DateSystem::Base1900) + 14.5 / 24)},
        {1, 1, date(dateToSerial(2019, 3, 5, DateSystem::Base1900))},
        {1, 2, number(44000.5)},
        {1, 3, number(1234.5)},
        {1, 4, text("wiersz 1\nwiersz 2")},
        {2, 0, Cell{}},
    };
    for (const auto& c : cases) {
        const Cell& actual = sheet.cell(c.row, c.col);
        EXPECT_EQ(actual.type, c.expected.type) << c.row << "," << c.col << ": " << describe(actual);
        // A tolerance of 1e-9 absorbs rounding in values such as 123.456 and the 14:30 day
        // fraction as stored in this fixture.
        EXPECT_NEAR(actual.number, c.expected.number, 1e-9) << c.row << "," << c.col;
        EXPECT_EQ(actual.text, c.expected.text);
    }
    // A3 is a formula saved without a result, H10 and J12 only carry formatting.
    EXPECT_EQ(sheet.rows(), 2u);
    EXPECT_EQ(sheet.cols(), 7u);
    // dateText renders day, month and two-digit year, here 05.03.19 for the serial in A2.
    EXPECT_EQ(dateText(serialToDateTime(sheet.cell(1, 0).number, book.dateSystem())), "05.03.19");
    EXPECT_EQ(book.sheet("Wyniki ąęłńóśźż ĄĘŁŃÓŚŹŻ").cell(0, 0), text("zażółć gęślą jaźń"));
}

TEST(XlsxReader, DateSystem1904) {
    const Workbook book = openWorkbook(fixture("xlsx_openpyxl_1904.xlsx"));
    // ASSERT stops here because every later serial check depends on the workbook being read as the
    // 1904 system.
    ASSERT_EQ(book.dateSystem(), DateSystem::Base1904);
    const Sheet& sheet = book.sheet("Daty");
    EXPECT_EQ(sheet.cell(0, 0).type, CellType::Date);
    // The expected serial is computed in the 1904 system, so reading it as the 1900 system would
    // be off by whole days.
    EXPECT_NEAR(sheet.cell(0, 0).number, dateToSerial(2019, 3, 5, DateSystem::Base1904) + 14.5 / 24, 1e-9);
    const DateTime when = serialToDateTime(sheet.cell(0, 0).number, book.dateSystem());
    EXPECT_EQ(dateText(when), "05.03.19");
    // 14.5 / 24 of a day is 14:30, checked as hour and minute.
    EXPECT_EQ(when.hour, 14);
    EXPECT_EQ(when.minute, 30);
    EXPECT_EQ(sheet.cell(1, 0), number(1000));
}

TEST(XlsxReader, PrefixedNamesRelativeTargetsAndIsoDateIn1904) {
    const Workbook book = openWorkbook(fixture("xlsx_prefixed.xlsx"));
    ASSERT_EQ(book.dateSystem(), DateSystem::Base1904);
    const Sheet& sheet = book.sheet("Dane");
    EXPECT_EQ(sheet.cell(0, 0), text("z prefiksem"));
    // The date-formatted number stays the raw serial 41000. The ISO text in (0,2) is converted
    // into the 1904 system.
    EXPECT_EQ(sheet.cell(0, 1), date(41000));
    EXPECT_EQ(sheet.cell(0, 2), date(dateToSerial(2019, 3, 5, DateSystem::Base1904) + 14.5 / 24));
    EXPECT_EQ(dateText(serialToDateTime(sheet.cell(0, 2).number, book.dateSystem())), "05.03.19");
    EXPECT_EQ(sheet.cell(0, 3), number(2.5));
    // An empty text at F2 is still a cell, so it widens the used area to two rows and six columns.
    EXPECT_EQ(sheet.cell(1, 5), text(""));
    EXPECT_EQ(sheet.rows(), 2u);
    EXPECT_EQ(sheet.cols(), 6u);
}

TEST(XlsxReader, PackageWithoutItsRelationshipListStillOpens) {
    // The workbook must still be found and read although the package relationship list is absent.
    const Workbook book = openWorkbook(fixture("xlsx_no_package_rels.xlsx"));
    EXPECT_EQ(book.sheet("Arkusz1").cell(1, 1), number(3.5));
}

// Gives each test a temporary folder into which fixtures are copied under any name.
class XlsxFiles : public ::testing::Test {
protected:
    fs::path copyAs(const std::string& source, const std::string& name) {
        const fs::path target = dir_ / name;
        fs::copy_file(fixture(source), target, fs::copy_options::overwrite_existing);
        return target;
    }

    // dir_ is initialized from folder_, so folder_ must stay declared first; members are
    // initialized in declaration order.
    const test::TempFolder folder_;
    const fs::path dir_ = folder_.path();
};

TEST_F(XlsxFiles, MacroEnabledWorkbookIsReadByContentWhateverItsName) {
    // The same macro-enabled package is opened under a matching extension, misleading ones and
    // none, so its format must come from its content.
    for (const std::string name : {"wyniki.xlsm", "wyniki.xls", "wyniki.txt", "wyniki"}) {
        const fs::path file = copyAs("xlsx_macro.xlsm", name);
        const Workbook book = openWorkbook(file);
        // The workbook reports the path it was opened from exactly as given.
        EXPECT_EQ(book.path(), file);
        const Sheet& sheet = book.sheet("DANE");
        EXPECT_EQ(sheet.cell(2, 1), text("Pianka PU 25")) << name;
        ASSERT_EQ(sheet.cell(37, 1).type, CellType::Date) << name;
        EXPECT_EQ(dateText(serialToDateTime(sheet.cell(37, 1).number, book.dateSystem())), "05.03.19");
    }
}

// Returns the message of a WorkbookError, or nullopt if the file opened; any other exception
// escapes and fails the test.
std::optional<std::string> openError(const fs::path& file) {
    try {
        openWorkbook(file);
    } catch (const WorkbookError& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

TEST_F(XlsxFiles, BadFilesGiveAnErrorNamingTheFileAndTheFault) {
    const struct {
        std::string fixture;
        std::string fault;
    } cases[] = {
        {"xlsx_plain_zip.xlsx", "nie jest skoroszytem programu Excel"},
        {"xlsx_document.xlsx", "inny dokument pakietu Office"},
        {"xlsx_binary.xlsb", "skoroszyt binarny .xlsb"},
        {"xlsx_corrupt_xml.xlsx",
         "część xl/worksheets/sheet1.xml: niepoprawny XML (znacznik </row> zamyka <c>"},
        {"xlsx_missing_sheet.xlsx", "arkusz \"Arkusz1\": brak części xl/worksheets/sheet2.xml"},
        {"xlsx_bad_shared_index.xlsx", "komórka C7: odwołanie do nieistniejącego tekstu wspólnego nr \"5\""},
        {"xlsx_size_lie.xlsx", "niewspółmiernego z rozmiarem pliku"},
        {"xlsx_string_bomb.xlsx", "więcej danych, niż może pomieścić plik"},
    };
    for (const auto& c : cases) {
        // Each copy gets a name with a space and a non-ASCII letter, and the check below needs
        // that full path followed by ": " in the message.
        const fs::path file = copyAs(c.fixture, "zły plik " + c.fixture);
        const auto message = openError(file);
        ASSERT_TRUE(message) << c.fixture << " was read without an error";
        EXPECT_THAT(*message, HasSubstr(file.string() + ": ")) << c.fixture;
        EXPECT_THAT(*message, HasSubstr(c.fault)) << c.fixture;
    }
}

TEST_F(XlsxFiles, TruncatedFileGivesAnErrorNamingTheFile) {
    std::ifstream in(fixture("xlsx_cells.xlsx"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const fs::path file = dir_ / "obcięty.xlsx";
    // Only the first half of the bytes is written (size / 2, rounded down), so the archive's end
    // is missing and the reader must report damage.
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
    const auto message = openError(file);
    ASSERT_TRUE(message);
    EXPECT_THAT(*message, HasSubstr(file.string() + ": "));
    EXPECT_THAT(*message, HasSubstr("uszkodzone lub obcięte"));
}

} // namespace
} // namespace sonavel
