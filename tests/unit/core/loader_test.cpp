/*
 * Tests loadXlsData and checkMappedCells on one-sheet workbooks built in memory, whose entries
 * address sheet "DANE" by zero-based row and column. loadXlsData writes each entry's value from
 * its cell. The sheet's used area decides whether a cell with nothing in it clears the value or
 * keeps the default. loadXlsData throws WorkbookError for a missing sheet or for a date without a
 * day. checkMappedCells decides which mapped cells a stage may use, and throws StageError naming
 * the file, sheet, cell address and entry.
 */
#include "core/loaders_and_exporters.h"
#include "platform/stage_end.h"
#include "support/cells.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace sonavel {
namespace {

// A workbook held in memory: the loader only sees the reader's model, so its rules are tested
// here without files; the readers have their own tests on real files.
Workbook bookWith(std::vector<PlacedCell> cells, DateSystem system = DateSystem::Base1900) {
    // Every test book has the same path and sheet name, and the error messages below are expected
    // to quote both.
    return test::oneSheetBook("/jobs/wyniki.xlsm", "DANE", std::move(cells), system);
}

// Row and column are zero-based, so cellEntry(37, 1) is the cell the messages call B38; the macro
// slot is fixed, and value is the default that a load may overwrite.
MappingEntry cellEntry(int row, int column, std::string value = {}) {
    return MappingEntry{"DANE", row, column, "macro", std::move(value)};
}

TEST(LoadXlsData, FillsValuesByTheCellTextRuleWithEscapingByDefault) {
    // The corner cell at row 9, column 3 stretches the used area, so row 8 counts as inside it
    // although nothing is placed there.
    const Workbook book = bookWith({
        {2, 1, Cell{CellType::Text, 0, "Badanie & pomiar {1}\n50% $"}},
        {3, 1, Cell{CellType::Number, 42, ""}},
        {4, 1, Cell{CellType::Number, 0, ""}},
        {5, 1, Cell{CellType::Date, 43529.0 + 14.5 / 24.0, ""}},
        {6, 1, Cell{CellType::Boolean, 1, ""}},
        {7, 1, Cell{CellType::Error, 7, ""}},
        {9, 3, Cell{CellType::Text, 0, "corner"}},
    });
    // The defaults show what a load replaces: "domyślna" gives way to 0.0 and "stara" to an empty
    // string, while the entry with an empty sheet name and row 0 is not read at all.
    MappingTable table{
        {"tytul", cellEntry(2, 1)},
        {"liczba", cellEntry(3, 1)},
        {"zero", cellEntry(4, 1, "domyślna")},
        {"dataPomiaru", cellEntry(5, 1)},
        {"flaga", cellEntry(6, 1)},
        {"blad", cellEntry(7, 1)},
        {"pusta", cellEntry(8, 1, "stara")},
        {"bezArkusza", MappingEntry{"", 0, 0, "bezArkusza", "ustalona"}},
    };
    loadXlsData(book, table);
    // With escaping, &, {, }, % and $ each get a backslash and the newline becomes \\, so the text
    // can go straight into a TeX macro.
    EXPECT_EQ(table["tytul"].value, "Badanie \\& pomiar \\{1\\}\\\\50\\% \\$");
    // A whole number is written with a trailing .0 (42 gives 42.0), while 1.5 in a later test
    // keeps its own digits.
    EXPECT_EQ(table["liczba"].value, "42.0");
    EXPECT_EQ(table["zero"].value, "0.0");
    // Serial day 43529 of the 1900 system, plus half past two in the afternoon, gives only the day
    // as dd.mm.yy; the time of day is dropped.
    EXPECT_EQ(table["dataPomiaru"].value, "05.03.19");
    // A boolean and an error cell both come out here as the digits of their stored number;
    // checkMappedCells is what stops a stage at an error cell.
    EXPECT_EQ(table["flaga"].value, "1");
    EXPECT_EQ(table["blad"].value, "7");
    // Inside the used area an empty cell replaces the default.
    EXPECT_EQ(table["pusta"].value, "");
    EXPECT_EQ(table["bezArkusza"].value, "ustalona");
}

TEST(LoadXlsData, LeavesTextUnescapedWhenAsked) {
    const Workbook book = bookWith({{2, 1, Cell{CellType::Text, 0, "a & {b}\n50%"}}});
    MappingTable table{{"tytul", cellEntry(2, 1)}};
    // The third argument false turns escaping off, so the newline and the special characters stay
    // as read.
    loadXlsData(book, table, false);
    EXPECT_EQ(table["tytul"].value, "a & {b}\n50%");
}

TEST(LoadXlsData, KeepsTheValueOfACellOutsideTheUsedAreaAndSaysSo) {
    const Workbook book = bookWith({{2, 1, Cell{CellType::Text, 0, "x"}}});
    // Row 37 lies below the used area and column 5 to the right of it, so both entries keep their
    // defaults, and each prints a pair of lines, every line prefixed with the process id.
    MappingTable table{{"dataPomiaru", cellEntry(37, 1)}, {"email", cellEntry(2, 5, "lab@example.pl")}};
    testing::internal::CaptureStdout();
    loadXlsData(book, table);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string pid = std::to_string(::getpid()) + ": ";
    EXPECT_NE(out.find(pid + "Komórka dataPomiaru(37,1) nie została znaleziona w arkuszu\n" + pid +
                       "Ustawiono wartość domyślną dataPomiaru:\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(pid + "Komórka email(2,5) nie została znaleziona w arkuszu\n" + pid +
                       "Ustawiono wartość domyślną email:lab@example.pl\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(table["dataPomiaru"].value, "");
    EXPECT_EQ(table["email"].value, "lab@example.pl");
}

TEST(LoadXlsData, AMissingSheetEndsTheLoadNamingFileAndSheet) {
    // The only sheet is DANE, so an entry on "Project Setup" cannot be read, and the error must
    // name both the file and that sheet.
    const Workbook book = bookWith({{0, 0, Cell{CellType::Text, 0, "x"}}});
    MappingTable table{{"temperatura", MappingEntry{"Project Setup", 23, 1, "temperatura", ""}}};
    try {
        loadXlsData(book, table);
        FAIL() << "expected an error";
    } catch (const WorkbookError& error) {
        EXPECT_NE(std::string(error.what()).find("/jobs/wyniki.xlsm"), std::string::npos);
        EXPECT_NE(std::string(error.what()).find("Project Setup"), std::string::npos);
    }
}

TEST(LoadXlsData, ADateWithoutACalendarDayNamesTheCell) {
    // A serial of 0.5 is a time with no day; the error gives the cell in A1 form (B38) and the
    // sheet.
    const Workbook book = bookWith({{37, 1, Cell{CellType::Date, 0.5, ""}}});
    MappingTable table{{"dataPomiaru", cellEntry(37, 1)}};
    try {
        loadXlsData(book, table);
        FAIL() << "expected an error";
    } catch (const WorkbookError& error) {
        EXPECT_NE(std::string(error.what()).find("B38"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("DANE"), std::string::npos) << error.what();
    }
}

TEST(LoadXlsData, ASecondLoadLeavesTheSecondValues) {
    MappingTable table{{"tytul", cellEntry(2, 1, "domyślna")}};
    loadXlsData(bookWith({{2, 1, Cell{CellType::Text, 0, "pierwszy"}}}), table);
    // The second load replaces the first value outright; the default plays no part between the
    // loads.
    loadXlsData(bookWith({{2, 1, Cell{CellType::Number, 1.5, ""}}}), table);
    EXPECT_EQ(table["tytul"].value, "1.5");
}

// What a stage may print or file from a cell: each case one cell at B3 of a workbook whose used area
// reaches row 10, under the entry "wilgotnosc" (a number) or "tytul" (any text).
struct MappedCellCase {
    const char* name;
    // "wilgotnosc" is listed in the NumberEntries below, so it needs a number; "tytul" is not, so
    // it takes any text.
    const char* key;
    Cell cell;
    const char* error; // empty: the cell passes
};

TEST(CheckMappedCells, EndsTheStageAtAFormulaErrorAndAtNoNumberWhereANumberBelongs) {
    // Only error cells, and non-numeric cells under a number entry, fail. A number given as text
    // with a decimal comma and spaces passes, and so does an empty cell. Error codes 7 and 42 are
    // reported by their formula names, and a number entry's message also carries its display name.
    const MappedCellCase cases[] = {
        {"number", "wilgotnosc", Cell{CellType::Number, 45, ""}, ""},
        {"decimal text", "wilgotnosc", Cell{CellType::Text, 0, " 45,5 "}, ""},
        {"empty", "wilgotnosc", Cell{CellType::Empty, 0, ""}, ""},
        {"text", "tytul", Cell{CellType::Text, 0, "Pianka"}, ""},
        {"error in a text entry", "tytul", Cell{CellType::Error, 7, ""},
         "plik /jobs/wyniki.xlsm, arkusz \"DANE\", komórka B3 (tytul): komórka zawiera błąd formuły #DIV/0!"},
        {"error in a number entry", "wilgotnosc", Cell{CellType::Error, 42, ""},
         "komórka B3 (Wilgotność, wilgotnosc): komórka zawiera błąd formuły #N/A"},
        {"text in a number entry", "wilgotnosc", Cell{CellType::Text, 0, "n/d"},
         "komórka B3 (Wilgotność, wilgotnosc): komórka zawiera tekst \"n/d\", a musi zawierać liczbę"},
        {"boolean in a number entry", "wilgotnosc", Cell{CellType::Boolean, 1, ""},
         "komórka zawiera wartość logiczną \"1\", a musi zawierać liczbę"},
    };
    // Maps a key to the display name that messages quote beside it; keys absent here take any
    // text.
    const NumberEntries numbers{{"wilgotnosc", "Wilgotność"}};
    for (const MappedCellCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cell at row 9 makes the used area reach row 10, so the case's own cell at B3 is
        // always read rather than treated as missing.
        const Workbook book = bookWith({{2, 1, c.cell}, {9, 1, Cell{CellType::Text, 0, "koniec"}}});
        const MappingTable table{{c.key, cellEntry(2, 1)}};
        // An empty expected error means the case must pass.
        if (*c.error == '\0') {
            EXPECT_NO_THROW(checkMappedCells(book, table, numbers));
            continue;
        }
        try {
            checkMappedCells(book, table, numbers);
            ADD_FAILURE() << "passed";
        } catch (const StageError& error) {
            // The expected text only has to appear within the message, so some cases check just
            // its tail.
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
        }
        // A value the job neither prints nor files is not looked at.
        EXPECT_NO_THROW(checkMappedCells(book, table, numbers, {c.key}));
    }
}

} // namespace
} // namespace sonavel
