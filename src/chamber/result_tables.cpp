#include "chamber/result_tables.h"

#include "chamber/mapping_tables.h"
#include "platform/stage_end.h"
#include "workbook/xlsx_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace sonavel {
namespace {

constexpr int bandCount = 18;

[[noreturn]] void badResultCell(const Workbook& book, const Sheet& sheet, int row, int column,
                                const std::string& what) {
    throw StageError("plik " + book.path().string() + ", arkusz \"" + sheet.name() + "\", komórka " +
                     cellName(static_cast<std::size_t>(row), static_cast<std::size_t>(column)) +
                     ": komórka wyniku " + what + "; wynik musi być liczbą");
}

std::string cellFixed(const Workbook& book, const Sheet& sheet, int row, int column, int decimals) {
    return printfFixed(resultNumber(book, sheet, row, column), decimals);
}

// The largest band result of a table (text 3 of every row) read back as a number.
double largestBandResult(const ResultTable& table) {
    double largest = -HUGE_VAL;
    for (const ResultRow& row : table) {
        if (row.size() < 4)
            throw std::logic_error("wiersz tabeli wyników bez wyniku w paśmie");
        double value = 0.0;
        const std::string& text = row[3];
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc{} || end != text.data() + text.size())
            throw std::logic_error("wynik \"" + text + "\" nie jest liczbą");
        largest = std::max(largest, value);
    }
    return largest;
}

} // namespace

std::string printfFixed(double value, int decimals) {
    // Fixed notation of a double needs at most ~310 integral digits plus the decimals.
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc{})
        throw std::logic_error("printfFixed: liczba nie mieści się w buforze");
    return std::string(buffer, end);
}

double resultNumber(const Workbook& book, const Sheet& sheet, int row, int column) {
    const auto r = static_cast<std::size_t>(row);
    const auto c = static_cast<std::size_t>(column);
    if (!sheet.inUsedArea(r, c))
        badResultCell(book, sheet, row, column, "leży poza wypełnionym obszarem arkusza");
    const Cell& cell = sheet.cell(r, c);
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
    throw std::logic_error("nieznany rodzaj komórki");
}

ResultTable readAlphaWTable(const Workbook& book) {
    const Sheet& sheet = book.sheet(chamberSheetWskaznik);
    ResultTable table;
    for (int i = 0; i < 6; ++i)
        table.push_back({cellFixed(book, sheet, 4 + i, 0, 0), cellFixed(book, sheet, 4 + i, 2, 2),
                         cellFixed(book, sheet, 4 + i, 3, 2)});
    return table;
}

ResultTable readBandTable(const Workbook& book, BandQuantity quantity) {
    const Sheet& sheet = book.sheet(chamberSheetObliczenia);
    const bool alpha = quantity == BandQuantity::AbsorptionCoefficient;
    const int bandColumn = alpha ? 6 : 9;
    const int octaveColumn = alpha ? 8 : 10;
    const int decimals = alpha ? 2 : 1;
    ResultTable table;
    for (int i = 0; i < bandCount; ++i)
        table.push_back({cellFixed(book, sheet, 50 + i, 0, 0), cellFixed(book, sheet, 50 + i, 3, 2),
                         cellFixed(book, sheet, 13 + i, 3, 2),
                         cellFixed(book, sheet, 48 + i, bandColumn, decimals),
                         cellFixed(book, sheet, 48 + i, octaveColumn, decimals)});
    return table;
}

std::string resultTableText(const ResultTable& table) {
    std::string text;
    for (const ResultRow& row : table) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0)
                text += ' ';
            text += row[i];
        }
        text += '\n';
    }
    return text;
}

GraphScale alphaGraphScale(const ResultTable& table) {
    const double top = std::ceil(std::max(1.0, largestBandResult(table)) / 0.2) * 0.2;
    return {printfFixed(top, 1), "0.1"};
}

GraphScale absorptionAreaGraphScale(const ResultTable& table) {
    const double top = largestBandResult(table) <= 5.0 ? 5.0 : 10.0;
    return {printfFixed(top, 0), printfFixed(0.1 * top, 1)};
}

} // namespace sonavel
