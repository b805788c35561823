/*
 * Reads the operator's sample table from the results workbook's DANE sheet and ties each row to a
 * sample of the tube export. readSampleTable walks a fixed block of twenty rows and skips rows
 * that state nothing. It warns about names the export does not have and stores the identification
 * and air gap text under the matched sample's basename. airGap turns the gap cell into a number
 * text and ends the stage with an error naming the cell when it is anything else.
 */
#include "tube/sample_details.h"

#include "core/text_rules.h"
#include "platform/stage_end.h"
#include "platform/text_decoding.h"
#include "tube/sample_loading.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace sonavel {
namespace {

constexpr std::string_view dane = "DANE";
constexpr std::size_t firstRow = 68; // row 69
constexpr std::size_t rowCount = 20;
constexpr std::size_t nameColumn = 0, idColumn = 1, gapColumn = 2;

std::string place(const Workbook& book, std::size_t row, std::size_t column) {
    return "plik " + book.path().string() + ", arkusz \"" + std::string(dane) + "\", komórka " +
           cellName(row, column);
}

// A number cell is taken as it is. A text cell must hold a plain decimal with a point or comma,
// e.g. " 12,5 " gives 12.5. An exponent, other characters or any other cell type gives nothing.
std::optional<double> gapNumber(const Cell& cell) {
    if (cell.type == CellType::Number)
        return cell.number;
    std::string text(trimBlanks(cell.text));
    for (char& c : text)
        if (c == ',')
            c = '.';
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (cell.type != CellType::Text || text.empty() || error != std::errc{} || stop != end)
        return std::nullopt;
    return value;
}

std::string airGap(const Workbook& book, const Sheet& sheet, std::size_t row) {
    const Cell& cell = sheet.cell(row, gapColumn);
    // An empty cell or blank text means the gap was not stated, which is not an error.
    if (cell.type == CellType::Empty || (cell.type == CellType::Text && trimBlanks(cell.text).empty()))
        return {};
    const auto gap = gapNumber(cell);
    // Infinite and negative values are refused as well as non-numbers; -0 passes because it is not
    // below zero.
    if (!gap || !std::isfinite(*gap) || *gap < 0)
        throw StageError(
            "Szczelina powietrzna za próbką (" + place(book, row, gapColumn) +
            ") powinna być liczbą milimetrów (0, gdy próbka przylega do tła), a komórka zawiera \"" +
            cellText(cell, book.dateSystem()) + "\"");
    // Whole values are written without decimals, so 3.0 becomes "3"; any other value goes through
    // shortestNumberText.
    return *gap == std::round(*gap) ? fixedText(*gap, 0) : shortestNumberText(*gap);
}

// The row's name is compared with the trimmed basename or Polish name, and the first sample that
// matches is used.
const measurement* sampleNamed(const std::vector<measurement>& samples, const std::string& name) {
    for (const measurement& sample : samples)
        if (trimBlanks(sample.basename) == name || trimBlanks(sample.name) == name)
            return &sample;
    return nullptr;
}

} // namespace

SampleTable readSampleTable(const Workbook& results, const std::vector<measurement>& samples) {
    SampleTable table;
    const Sheet* sheet = results.findSheet(dane);
    if (sheet == nullptr)
        return table;
    // The loop also stops at the sheet's last row, so a shorter sheet is never read past its end.
    for (std::size_t row = firstRow; row < firstRow + rowCount && row < sheet->rows(); ++row) {
        const std::string name(trimBlanks(cellText(sheet->cell(row, nameColumn), results.dateSystem())));
        const std::string id(trimBlanks(cellText(sheet->cell(row, idColumn), results.dateSystem())));
        // A row that states nothing of a sample is no row of the table (a note left beside it).
        if (name.empty() || (id.empty() && sheet->cell(row, gapColumn).type == CellType::Empty))
            continue;
        // Only rows naming a sample of the export are stored; any other row adds a warning and the
        // loop goes on.
        const measurement* sample = sampleNamed(samples, name);
        if (sample == nullptr) {
            table.warnings.push_back(
                "Uwaga: próbka \"" + name + "\" z tabeli próbek (" + place(results, row, nameColumn) +
                ") nie występuje w eksporcie rury; jej oznaczenie i szczelinę pominięto");
            continue;
        }
        // One line: the card's settings hold it on the line of its definition.
        std::string labId = id;
        for (char& c : labId)
            if (c == '\n' || c == '\r' || c == '\t')
                c = ' ';
        // When two rows name the same sample, the later row replaces the earlier one.
        table.byBasename[sample->basename] = {std::move(labId), airGap(results, *sheet, row)};
    }
    return table;
}

} // namespace sonavel
