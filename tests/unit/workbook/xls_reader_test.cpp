/*
 * Opens fixture workbooks through openWorkbook and compares what comes back with values written
 * out here: each cell's type, number and text, the sheet order, the used area, the date system,
 * and, for bad files, the WorkbookError message. expectCells does the cell comparisons. at1430 is
 * the serial that the date and formatted-number cases share. The truncated file in the last test
 * is made at run time in a temporary folder.
 */
#include "corruption.h"
#include "support/temp_folder.h"
#include "workbook/dates.h"
#include "workbook/workbook.h"

#include <fstream>
#include <gtest/gtest.h>

namespace sonavel {
namespace {

// Same folder that corruption::fixtureBytes reads, but given as a path so that openWorkbook opens
// the file itself and can put its path in error messages.
std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(SONAVEL_FIXTURES_DIR) / "workbook" / name;
}

// All three values are always compared, so a text cell must keep number at 0 and a number cell
// must keep text empty.
struct ExpectedCell {
    std::size_t row, col;
    CellType type;
    double number;
    std::string text;
};

// Types are compared by name so that a mismatch prints readable names; numbers use exact equality,
// so expected values must be the exact doubles the reader yields.
void expectCells(const Sheet& sheet, const std::vector<ExpectedCell>& expected) {
    for (const auto& e : expected) {
        const Cell& cell = sheet.cell(e.row, e.col);
        // The trace lasts until the end of the loop body, so every failure below names its cell,
        // e.g. "Komórki (4,7)".
        SCOPED_TRACE(sheet.name() + " (" + std::to_string(e.row) + "," + std::to_string(e.col) + ")");
        EXPECT_EQ(cellTypeName(cell.type), std::string(cellTypeName(e.type)));
        EXPECT_EQ(cell.number, e.number);
        EXPECT_EQ(cell.text, e.text);
    }
}

// 14.5 / 24 = 0.6041666… of a day, so the serial is 43529.6041666…; both Date and plain Number
// cells below expect exactly this value.
constexpr double at1430 = 43529 + 14.5 / 24; // 2019-03-05 14:30

TEST(XlsReader, HandWrittenRecordsGiveEveryCellTypeAndFormulaResult) {
    const Workbook book = openWorkbook(fixture("xls_hand_cells.xls"));
    const Sheet& sheet = book.sheet("Komórki");
    // The expected text is assembled exactly as the fixture stores it: the head, six copies of the
    // phrase and the tail, so any change to that string in the fixture needs the same change here.
    const std::string longText = "Długi opis próbki: " + [] {
        std::string s;
        for (int i = 0; i < 6; ++i)
            s += "pianka poliuretanowa 25 mm, ulozona na sztywnym podlozu; ";
        return s;
    }() + "łączna grubość 150 mm, żółta.";
    // The result is the prefix, then 50 letters from five copies of abcdefghij, then the suffix;
    // cell (4,7) must join its STRING and CONTINUE records into exactly this text.
    std::string formulaText = "Wynik: zażółć gęślą jaźń, ";
    for (int i = 0; i < 5; ++i)
        formulaText += "abcdefghij";
    formulaText += " i łódź";
    expectCells(sheet,
                {
                    // texts: shared table, LABEL with one-byte (Windows-1252) and two-byte text, RSTRING
                    {0, 0, CellType::Text, 0, "Tekst z tablicy"},
                    {0, 1, CellType::Text, 0, "Café €"},
                    {0, 2, CellType::Text, 0, "Łódź"},
                    {0, 3, CellType::Text, 0, "Pogrubiony tekst"},
                    // NUMBER and the four RK encodings
                    {1, 0, CellType::Number, 123.456, ""},
                    {1, 1, CellType::Number, -42, ""},
                    {1, 2, CellType::Number, 123.45, ""},
                    {1, 3, CellType::Number, 0.5, ""},
                    {1, 4, CellType::Number, 0.125, ""},
                    // MULRK
                    {2, 0, CellType::Number, 1, ""},
                    {2, 1, CellType::Number, 2.5, ""},
                    {2, 2, CellType::Number, 300, ""},
                    // BOOLERR: booleans, then every error code
                    {3, 0, CellType::Boolean, 1, ""},
                    {3, 1, CellType::Boolean, 0, ""},
                    {3, 2, CellType::Error, 0, ""},
                    {3, 3, CellType::Error, 7, ""},
                    {3, 4, CellType::Error, 15, ""},
                    {3, 5, CellType::Error, 23, ""},
                    {3, 6, CellType::Error, 29, ""},
                    {3, 7, CellType::Error, 36, ""},
                    {3, 8, CellType::Error, 42, ""},
                    // formula results: number (shared formula), text in STRING, boolean, error,
                    // empty text, text without a STRING record, text in STRING + CONTINUE, date
                    {4, 0, CellType::Number, 21.5, ""},
                    {4, 1, CellType::Text, 0, "Wynik formuły"},
                    {4, 2, CellType::Boolean, 1, ""},
                    {4, 3, CellType::Error, 7, ""},
                    {4, 4, CellType::Text, 0, ""},
                    {4, 5, CellType::Empty, 0, ""},
                    {4, 6, CellType::Number, 1, ""},
                    {4, 7, CellType::Text, 0, formulaText},
                    {4, 8, CellType::Date, at1430, ""},
                    // formats: built-in date 22, custom date, custom number, built-in id 14
                    // overridden by a number FORMAT, built-in 15, an XF index out of range
                    {5, 0, CellType::Date, at1430, ""},
                    {5, 1, CellType::Date, at1430, ""},
                    {5, 2, CellType::Number, at1430, ""},
                    {5, 3, CellType::Number, at1430, ""},
                    {5, 4, CellType::Date, at1430, ""},
                    {5, 5, CellType::Number, at1430, ""},
                    // shared strings across CONTINUE records, with runs and phonetic data
                    {6, 0, CellType::Text, 0, longText},
                    {6, 1, CellType::Text, 0, "Nuty \U0001D11E i więcej"},
                    {6, 2, CellType::Text, 0, "pierwsza linia\nDruga linia\r\ntrzecia"},
                    {6, 3, CellType::Text, 0, "Fonetyczny"},
                    {6, 4, CellType::Text, 0, "\uFFFDx"},
                });
    // Blanks, merged cells, DIMENSIONS and an embedded chart's records lie outside the used area.
    EXPECT_EQ(sheet.rows(), 7u);
    // The highest filled column is 8, in cells (3,8) and (4,8), which gives 9 columns; rows 0 to 6
    // give 7 rows.
    EXPECT_EQ(sheet.cols(), 9u);
    // A position far outside the used area must give an Empty cell rather than fail.
    EXPECT_EQ(sheet.cell(50, 50).type, CellType::Empty);
}

TEST(XlsReader, XlwtWorkbookGivesTextsNumbersBooleansAndDates) {
    const Workbook book = openWorkbook(fixture("xlwt_basic.xls"));
    // Cell (3,2) holds 43529.5 as a plain Number, so a date-like serial alone does not make a cell
    // a Date.
    expectCells(book.sheet("Dane pomiarów"), {
                                                 {0, 0, CellType::Text, 0, "Zażółć gęślą jaźń"},
                                                 {0, 1, CellType::Text, 0, "wiersz pierwszy\nwiersz drugi"},
                                                 {1, 0, CellType::Number, 42, ""},
                                                 {1, 1, CellType::Number, 0.00001, ""},
                                                 {1, 2, CellType::Number, 1e16, ""},
                                                 {1, 3, CellType::Number, 123.456, ""},
                                                 {1, 4, CellType::Number, 0, ""},
                                                 {1, 5, CellType::Number, -7.25, ""},
                                                 {2, 0, CellType::Boolean, 1, ""},
                                                 {2, 1, CellType::Boolean, 0, ""},
                                                 {3, 0, CellType::Date, at1430, ""},
                                                 {3, 1, CellType::Date, at1430, ""},
                                                 {3, 2, CellType::Number, 43529.5, ""},
                                             });
    expectCells(book.sheet("Project Setup"), {{5, 3, CellType::Number, 3.5, ""}});
}

TEST(XlsReader, SheetNamesKeepTheirOrderAndOnlyWorksheetsCount) {
    EXPECT_EQ(openWorkbook(fixture("xlwt_basic.xls")).sheetNames(),
              (std::vector<std::string>{"Dane pomiarów", "Łódź – ściana", "Project Setup"}));
    // The chart sheet between them is left out; the hidden worksheet stays.
    EXPECT_EQ(openWorkbook(fixture("xls_hand_cells.xls")).sheetNames(),
              (std::vector<std::string>{"Komórki", "Żółta łąka", "Ukryty", "Pusty"}));
}

TEST(XlsReader, UsedAreaCoversOnlyCellsWithValues) {
    struct Case {
        const char* file;
        const char* sheet;
        std::size_t rows, cols;
    };
    // rows and cols reach the last filled cell: 4 × 6 for Dane pomiarów matches its filled cells
    // in row 3 and in column 5, as at (1,5) above; a sheet with no values gives 0 × 0.
    const Case cases[] = {
        {"xlwt_basic.xls", "Dane pomiarów", 4, 6}, // bordered blanks and a merged range further out
        {"xlwt_basic.xls", "Project Setup", 6, 4},
        {"xls_hand_cells.xls", "Ukryty", 3, 2},
        {"xls_hand_cells.xls", "Pusty", 0, 0}, // a formatted blank only
    };
    for (const auto& c : cases) {
        const Workbook book = openWorkbook(fixture(c.file));
        const Sheet& sheet = book.sheet(c.sheet);
        EXPECT_EQ(sheet.rows(), c.rows) << c.file << " " << c.sheet;
        EXPECT_EQ(sheet.cols(), c.cols) << c.file << " " << c.sheet;
    }
}

TEST(XlsReader, DatesFollowTheWorkbooksDateSystem) {
    struct Case {
        const char* file;
        const char* sheet;
        std::size_t row, col;
        DateSystem system;
    };
    // xlwt_1904.xls stores its own serial for the same moment, and only converting through
    // book.dateSystem() makes it read as 05.03.19 14:30 like the other cases.
    const Case cases[] = {
        {"xlwt_basic.xls", "Dane pomiarów", 3, 0, DateSystem::Base1900}, // built-in format
        {"xlwt_basic.xls", "Dane pomiarów", 3, 1, DateSystem::Base1900}, // custom format
        {"xlwt_1904.xls", "Daty", 0, 0, DateSystem::Base1904},
        {"xls_hand_cells.xls", "Komórki", 4, 8, DateSystem::Base1900}, // a formula's result
    };
    for (const auto& c : cases) {
        const Workbook book = openWorkbook(fixture(c.file));
        EXPECT_EQ(book.dateSystem(), c.system) << c.file;
        const Cell& cell = book.sheet(c.sheet).cell(c.row, c.col);
        ASSERT_EQ(cell.type, CellType::Date) << c.file;
        const DateTime date = serialToDateTime(cell.number, book.dateSystem());
        EXPECT_EQ(dateText(date), "05.03.19") << c.file;
        // 14 × 60 + 30 = 870 minutes checks that the time of day survives the conversion; seconds
        // are not compared.
        EXPECT_EQ(date.hour * 60 + date.minute, 14 * 60 + 30) << c.file;
    }
}

TEST(XlsReader, ScatteredSectorChainAcrossSeveralAllocationSectors) {
    const Workbook book = openWorkbook(fixture("xls_big_chain.xls"));
    const Sheet& sheet = book.sheet("Dane");
    // These ASSERTs guard the loop below from reading rows that are not there.
    ASSERT_EQ(sheet.rows(), 1800u);
    ASSERT_EQ(sheet.cols(), 2u);
    // For r = 7 the expected values are 3.5 and "Wiersz 7"; ASSERT stops at the first wrong row,
    // so one broken link in the chain gives one failure, not hundreds.
    for (std::size_t r = 0; r < 1800; ++r) {
        ASSERT_EQ(sheet.cell(r, 0).number, static_cast<double>(r) * 0.5) << r;
        ASSERT_EQ(sheet.cell(r, 1).text, "Wiersz " + std::to_string(r)) << r;
    }
}

TEST(XlsReader, BadInputGivesAnErrorNamingTheFileAndTheProblem) {
    test::TempFolder folder;
    const auto whole = corruption::fixtureBytes("xls_hand_cells.xls");
    const auto truncated = folder.path() / "ucięty.xls";
    // Only the first 3000 bytes are written, so the fixture must be longer than that; the
    // non-ASCII name makes the path check below also cover such names.
    std::ofstream(truncated, std::ios::binary).write(reinterpret_cast<const char*>(whole.data()), 3000);

    struct Case {
        std::filesystem::path file;
        const char* says;
    };
    // brak.xls is never created, so its case checks the message for a file that cannot be opened;
    // every other path exists.
    const Case cases[] = {
        {folder.path() / "brak.xls", "nie można otworzyć"},
        {fixture("xls_empty.xls"), "pusty"},
        {truncated, "uszkodzony lub niekompletny"},
        {fixture("xls_encrypted_filepass.xls"), "zaszyfrowany"},
        {fixture("xls_biff5_book.xls"), "Excel 5.0/95"},
        {fixture("xls_biff5_in_workbook.xls"), "Excel 5.0/95"},
        {fixture("xls_encrypted_ooxml.xlsx"), ".xlsx/.xlsm jest zaszyfrowany"},
        {fixture("xls_word_document.xls"), "nie jest skoroszyt"},
        {fixture("xls_text_named.xls"), "nie jest skoroszyt"},
        {fixture("xls_zip_not_workbook.xls"), "nie jest skoroszyt"},
        {fixture("xls_text_bomb.xls"), "więcej tekstu, niż może pomieścić plik"},
    };
    // A file that opens counts as a failure, but the loop goes on to the next case; each error
    // must contain the path exactly as given and the expected phrase.
    for (const auto& c : cases) {
        try {
            openWorkbook(c.file);
            ADD_FAILURE() << c.file << " was read";
        } catch (const WorkbookError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.file.string()), std::string::npos) << message;
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
        }
    }
}

} // namespace
} // namespace sonavel
