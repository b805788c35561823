/*
 * Reads chamber result tables out of a saved workbook and turns them into the cards' text tables
 * and graph axes. The readers walk fixed row and column positions of the result layout and send
 * every cell through resultNumber, which accepts only numeric kinds of cell and otherwise throws a
 * StageError naming the file, sheet and cell. The text writers and graphScale both round through
 * printfFixed, so a data file row and the axis top are built from the same printed value.
 */
#include "chamber/result_tables.h"

#include "chamber/mapping_tables.h"
#include "chamber/result_cells.h"
#include "platform/stage_end.h"
#include "workbook/xlsx_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace sonavel {
namespace {

using namespace reverb_chamber::result_layout;

// The message joins the book path, the sheet name and the A1-style cell name. The int coordinates
// are converted to size_t only for cellName. This function never returns.
[[noreturn]] void badResultCell(const Workbook& book, const Sheet& sheet, int row, int column,
                                const std::string& what) {
    throw StageError("plik " + book.path().string() + ", arkusz \"" + sheet.name() + "\", komórka " +
                     cellName(static_cast<std::size_t>(row), static_cast<std::size_t>(column)) +
                     ": komórka wyniku " + what + "; wynik musi być liczbą");
}

// Converts the layout's size_t coordinates to the int signature of resultNumber.
double cellNumber(const Workbook& book, const Sheet& sheet, std::size_t row, std::size_t column) {
    return resultNumber(book, sheet, static_cast<int>(row), static_cast<int>(column));
}

// Prints each value with its own decimals and separates the values with single spaces, with no
// space before the first. For example, {{100, 0}, {0.456, 2}} appends "100 0.46\n".
void appendRow(std::string& text, std::initializer_list<std::pair<double, int>> values) {
    bool first = true;
    for (const auto& [value, decimals] : values) {
        if (!first)
            text += ' ';
        text += printfFixed(value, decimals);
        first = false;
    }
    text += '\n';
}

// A value as printed with `decimals` decimals: the graph's axis must hold what the card plots.
double printedValue(double value, int decimals) {
    // The value is printed and then parsed back, so 0.456 with 2 decimals counts as 0.46 when the
    // axis is sized, which matches what the table file shows.
    const std::string text = printfFixed(value, decimals);
    double printed = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), printed);
    return printed;
}

} // namespace

std::string printfFixed(double value, int decimals) {
    // Fixed notation of a double needs at most ~310 integral digits plus the decimals.
    char buffer[400];
    // to_chars reports a buffer that is too small through the error code. That case is thrown as a
    // logic_error rather than returning truncated text.
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc{})
        throw std::logic_error("printfFixed: liczba nie mieści się w buforze");
    // to_chars writes no terminating null, so the length comes from the returned end pointer.
    return std::string(buffer, end);
}

double resultNumber(const Workbook& book, const Sheet& sheet, int row, int column) {
    const auto r = static_cast<std::size_t>(row);
    const auto c = static_cast<std::size_t>(column);
    // Coordinates outside the used area are rejected before sheet.cell is called.
    if (!sheet.inUsedArea(r, c))
        badResultCell(book, sheet, row, column, "leży poza wypełnionym obszarem arkusza");
    const Cell& cell = sheet.cell(r, c);
    // Date and boolean cells keep their value in cell.number, so it is returned unchanged; for
    // example, a TRUE cell gives 1.0.
    switch (cell.type) {
    case CellType::Number:
    case CellType::Date:
    case CellType::Boolean:
        return cell.number;
    case CellType::Empty:
        badResultCell(book, sheet, row, column, "jest pusta");
    case CellType::Text:
        badResultCell(book, sheet, row, column, "zawiera tekst \"" + cell.text + "\"");
    case CellType::Error:
        // A formula that failed would otherwise reach the client's report as its error code.
        badResultCell(book, sheet, row, column,
                      "zawiera błąd formuły " + errorTextOfCode(static_cast<int>(cell.number)));
    }
    // Reached only if cell.type holds a value that none of the cases above lists, because every
    // listed case either returns or throws.
    throw std::logic_error("nieznany rodzaj komórki");
}

// Reads octaveCount rows from octaveRow onward. The first non-numeric cell aborts the whole read,
// so a partial table is never returned.
WeightingTable readAlphaWTable(const Workbook& book) {
    const Sheet& sheet = book.sheet(chamberSheetWskaznik);
    WeightingTable table;
    for (std::size_t o = 0; o < acoustics::octaveCount; ++o) {
        table.frequency[o] = cellNumber(book, sheet, octaveRow + o, frequencyColumn);
        table.alphaP[o] = cellNumber(book, sheet, octaveRow + o, weightingAlphaPColumn);
        table.referenceCurve[o] = cellNumber(book, sheet, octaveRow + o, curveColumn);
    }
    return table;
}

// The quantity decides which two result columns are read, while the frequency and time columns are
// the same for both. Each of the three row blocks (emptyTimesRow, sampleTimesRow, resultRow) is
// offset by the band index k.
BandTable readBandTable(const Workbook& book, BandQuantity quantity) {
    const Sheet& sheet = book.sheet(chamberSheetObliczenia);
    const bool alpha = quantity == BandQuantity::AbsorptionCoefficient;
    const std::size_t bandColumn = alpha ? alphaSColumn : areaColumn;
    const std::size_t octaveColumn = alpha ? alphaPColumn : octaveAreaColumn;
    // quantity is stored in the table so that bandTableText and graphScale later choose this
    // quantity's decimals and axis rule.
    BandTable table{quantity};
    for (std::size_t k = 0; k < acoustics::bandCount; ++k) {
        table.frequency[k] = cellNumber(book, sheet, emptyTimesRow + k, frequencyColumn);
        table.emptyTime[k] = cellNumber(book, sheet, emptyTimesRow + k, timeColumn);
        table.sampleTime[k] = cellNumber(book, sheet, sampleTimesRow + k, timeColumn);
        table.band[k] = cellNumber(book, sheet, resultRow + k, bandColumn);
        table.octave[k] = cellNumber(book, sheet, resultRow + k, octaveColumn);
    }
    return table;
}

std::string weightingTableText(const WeightingTable& table) {
    std::string text;
    for (std::size_t o = 0; o < acoustics::octaveCount; ++o)
        appendRow(text, {{table.frequency[o], 0}, {table.alphaP[o], 2}, {table.referenceCurve[o], 2}});
    return text;
}

std::string bandTableText(const BandTable& table) {
    // Only the two result columns follow the quantity's decimals. The frequency is printed whole
    // and the times with 2 decimals.
    const int decimals = resultDecimals(table.quantity);
    std::string text;
    for (std::size_t k = 0; k < acoustics::bandCount; ++k)
        appendRow(text, {{table.frequency[k], 0},
                         {table.emptyTime[k], 2},
                         {table.sampleTime[k], 2},
                         {table.band[k], decimals},
                         {table.octave[k], decimals}});
    return text;
}

// -HUGE_VAL as the seed lets the first printed value replace it. Each value is rounded as printed
// before the comparison. For example, if a quantity prints with 2 decimals, then 5.004 counts as
// 5.00 and keeps the area axis at 5.
GraphScale graphScale(const BandTable& table) {
    double largest = -HUGE_VAL;
    for (double value : table.band)
        largest = std::max(largest, printedValue(value, resultDecimals(table.quantity)));
    if (table.quantity == BandQuantity::AbsorptionCoefficient)
        return {printfFixed(std::ceil(std::max(1.0, largest) / 0.2) * 0.2, 1), "0.1"};
    // Example: a largest value of 4.2 gives a top of "5" and a tick of "0.5"; a largest value of
    // 7.3 gives a top of "10" and a tick of "1.0".
    const double top = largest <= 5.0 ? 5.0 : 10.0;
    return {printfFixed(top, 0), printfFixed(0.1 * top, 1)};
}

} // namespace sonavel
