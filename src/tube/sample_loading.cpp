/*
 * Turns a tube export into samples. loadSampleResults reads sample names from the absorption
 * sheet's header row and finds each name again in rows 1 to 71 to locate its block. The tube size
 * sits in the cell below the name and picks the data rows. Frequencies come from column A and
 * absorption from the name's column. Impedance is read afterwards from its own sheet when the
 * export has one. Then photos are chosen and the texts confirmed through dialogs. A malformed cell
 * ends the stage with a message naming the file, sheet and cell.
 */
#include "tube/sample_loading.h"

#include "core/text_rules.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/photo_check.h"
#include "platform/stage_end.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <functional>
#include <system_error>

namespace sonavel {
namespace {

constexpr std::string_view absorptionSheet = "Absorption Coefficient";
constexpr std::string_view impedanceSheet = "Impedance Ratio";
constexpr std::size_t searchRowLimit = 72; // rows 1..71 are searched
// Data rows start ten rows below the name cell. With the name at row 3 and a Large tube, rows 13
// to 28 are read.
constexpr std::size_t firstDataOffset = 10;

// Offsets of the used data rows from a block's first data row.
struct RowRange {
    std::size_t first = 0;
    std::size_t last = 0;
};

// The first of the three words that the tube size contains decides; the order matters because a
// text may name more than one tube.
std::optional<RowRange> rowRangeFor(std::string_view tubeSize) {
    // Large reads 16 rows (offsets 0 to 15), Combined 22 (0 to 21) and Small 12 (10 to 21), the
    // last rows of the Combined range.
    if (tubeSize.find("Large") != std::string_view::npos)
        return RowRange{0, 15};
    if (tubeSize.find("Combined") != std::string_view::npos)
        return RowRange{0, 21};
    if (tubeSize.find("Small") != std::string_view::npos)
        return RowRange{10, 21};
    return std::nullopt;
}

std::string place(const Workbook& book, const Sheet& sheet, std::size_t row, std::size_t column) {
    return "plik " + book.path().string() + ", arkusz \"" + sheet.name() + "\", komórka " +
           cellName(row, column);
}

std::string describe(const Cell& cell) {
    switch (cell.type) {
    case CellType::Empty:
        return "nic (pusta komórka)";
    case CellType::Text:
        return "tekst \"" + cell.text + "\"";
    case CellType::Number:
        return "liczbę " + shortestNumberText(cell.number);
    case CellType::Date:
        return "datę";
    case CellType::Boolean:
        return cell.number != 0.0 ? "wartość logiczną PRAWDA" : "wartość logiczną FAŁSZ";
    case CellType::Error:
        return "błąd (kod " + shortestNumberText(cell.number) + ")";
    }
    return "nieznaną wartość";
}

// A decimal number written with a point (or without a fractional part), as tube software writes
// numbers into text cells; blanks around it are allowed.
std::optional<double> parseDecimalText(std::string_view text) {
    // Only blanks and tabs are trimmed; any other whitespace makes the text no number.
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    std::string_view digits = text;
    // Only a leading minus is allowed, so "+5" fails. Checking the digits first also keeps out
    // texts like "inf" or "nan", which from_chars would otherwise accept.
    if (!digits.empty() && digits.front() == '-')
        digits.remove_prefix(1);
    const auto point = digits.find('.');
    const std::string_view whole = digits.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : digits.substr(point + 1);
    const auto allDigits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // A lone "." or "-" has no digits at all; "5." and ".5" pass.
    if (whole.empty() && fraction.empty())
        return std::nullopt;
    if (!allDigits(whole) || !allDigits(fraction))
        return std::nullopt;
    double value = 0.0;
    // Parsing starts at the trimmed text, so the minus sign is kept in the value.
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

double dataNumber(const Workbook& book, const Sheet& sheet, const measurement& sample, std::size_t row,
                  std::size_t column) {
    // The row is checked before any cell is read, so a block running past the sheet's end gives
    // its own message.
    if (row >= sheet.rows())
        throw StageError("Blok próbki \"" + sample.basename +
                         "\" wychodzi poza koniec arkusza: " + place(book, sheet, row, column) +
                         " leży za ostatnim wierszem danych (" + std::to_string(sheet.rows()) + ")");
    const Cell& cell = sheet.cell(row, column);
    if (cell.type == CellType::Number)
        return cell.number;
    if (cell.type == CellType::Text)
        if (auto value = parseDecimalText(cell.text))
            return *value;
    throw StageError("Próbka \"" + sample.basename + "\": " + place(book, sheet, row, column) +
                     " powinna zawierać liczbę, a zawiera " + describe(cell));
}

RowRange rangeOf(const Workbook& book, const Sheet& sheet, const measurement& sample) {
    if (auto range = rowRangeFor(sample.tube_size))
        return *range;
    // Only reached for samples whose name was found, so the coordinates are set; the tube size
    // cell is the one below the name.
    const CellPosition at = *sample.excel_coordinates;
    throw StageError("Próbka \"" + sample.basename + "\": rozmiar rury \"" + sample.tube_size + "\" (" +
                     place(book, sheet, at.row + 1, at.column) +
                     ") nie zawiera żadnego ze słów \"Large\", \"Combined\", \"Small\"");
}

// Row 0 is skipped, so a header's own text is never matched; every column of rows 1 to 71 is
// searched, row by row.
std::optional<CellPosition> findCell(const Sheet& sheet, const std::function<bool(const Cell&)>& matches) {
    const std::size_t rowEnd = std::min(sheet.rows(), searchRowLimit);
    for (std::size_t row = 1; row < rowEnd; ++row)
        for (std::size_t column = 0; column < sheet.cols(); ++column)
            if (matches(sheet.cell(row, column)))
                return CellPosition{row, column};
    return std::nullopt;
}

// The digits at the end of a basename are the thickness; the name keeps at least the first
// character, so a basename of digits alone still has a name.
void splitBasename(measurement& sample) {
    const std::string& base = sample.basename;
    std::size_t start = base.size();
    // Trailing digits are cut off as the thickness: "wool50" gives name "wool" and thickness "50".
    // "123" would leave no name, so the first character is kept and gives name "1" and thickness
    // "23". firstCodePoints keeps a multi-byte first letter whole.
    while (start > 0 && base[start - 1] >= '0' && base[start - 1] <= '9')
        --start;
    const std::size_t firstCharLength = firstCodePoints(base, 1).size();
    start = std::max(start, firstCharLength);
    if (start < base.size()) {
        sample.name = base.substr(0, start);
        sample.thickness = base.substr(start);
    } else {
        sample.name = base;
    }
    // The English name starts as the Polish one; confirmTexts lets the operator change it.
    sample.name_en = sample.name;
}

// The header cell's basename, or nothing when the column gives no sample.
std::optional<std::string> headerBasename(const Workbook& book, const Sheet& sheet, std::size_t column) {
    const Cell& cell = sheet.cell(0, column);
    switch (cell.type) {
    case CellType::Empty:
        return std::nullopt;
    case CellType::Text:
        if (cell.text.empty())
            return std::nullopt;
        return cell.text;
    case CellType::Number:
        // A number can be no sample name; it is only ignored when it cannot have been meant as one.
        if (cell.number == 0.0 || !findCell(sheet, [&](const Cell& c) {
                return c.type == CellType::Number && c.number == cell.number;
            }))
            return std::nullopt;
        break;
    default:
        break;
    }
    throw StageError("Nagłówek próbki powinien zawierać nazwę próbki (tekst), a " +
                     place(book, sheet, 0, column) + " zawiera " + describe(cell));
}

std::string tubeSizeText(const Workbook& book, const Sheet& sheet, const measurement& sample) {
    const CellPosition at = *sample.excel_coordinates;
    const Cell& cell = sheet.cell(at.row + 1, at.column);
    // An empty cell is not refused here; its text must still name a tube, or rangeOf ends the
    // stage.
    if (cell.type == CellType::Text || cell.type == CellType::Empty)
        return cell.text;
    throw StageError(
        "Próbka \"" + sample.basename + "\": rozmiar rury w " + place(book, sheet, at.row + 1, at.column) +
        " powinien być tekstem (Large, Combined lub Small), a komórka zawiera " + describe(cell));
}

void readAbsorption(const Workbook& book, const Sheet& sheet, measurement& sample) {
    const RowRange range = rangeOf(book, sheet, sample);
    const CellPosition at = *sample.excel_coordinates;
    for (std::size_t j = range.first; j <= range.last; ++j) {
        const std::size_t row = at.row + firstDataOffset + j;
        // Frequencies are rounded to whole hertz. Absorption is kept with two decimals, and a
        // negative value is shown as "0.00" while its band goes into negative_absorption, e.g.
        // -0.03 gives "0.00".
        sample.frequency.push_back(fixedText(dataNumber(book, sheet, sample, row, 0), 0));
        const double absorption = dataNumber(book, sheet, sample, row, at.column);
        sample.absorption.push_back(fixedText(absorption > 0.0 ? absorption : 0.0, 2));
        if (absorption < 0.0)
            sample.negative_absorption.push_back(sample.frequency.back());
    }
}

void readImpedance(const Workbook& book, const Sheet& sheet, measurement& sample) {
    // The impedance block is found by the same basename. A sample missing from this sheet is only
    // logged, and its card goes without impedance.
    const auto at = search_spreadsheet(sheet, sample.basename);
    if (!at) {
        logLine("Nie znaleziono próbki \"" + sample.basename + "\" w arkuszu \"" + sheet.name() +
                "\" pliku " + book.path().string() + " - karta tej próbki będzie bez impedancji");
        return;
    }
    sample.excel_coordinates_impedance = at;
    // The tube size already passed rangeOf while absorption was read, so the range is present. The
    // impedance rows are assumed to be the same bands, and their frequencies are not read again.
    const RowRange range = *rowRangeFor(sample.tube_size);
    for (std::size_t j = range.first; j <= range.last; ++j) {
        const std::size_t row = at->row + firstDataOffset + j;
        const double real = dataNumber(book, sheet, sample, row, at->column);
        // The real part is in the name's column and the imaginary part in the next one, each with
        // three decimals.
        const double imaginary = dataNumber(book, sheet, sample, row, at->column + 1);
        sample.impedance.emplace_back(fixedText(real, 3), fixedText(imaginary, 3));
    }
}

void choosePhotos(std::vector<measurement>& samples) {
    // One dialog may return several photos; they serve the following samples in order, and a new
    // dialog opens only when they run out. With three samples and two photos chosen, the third
    // sample asks again.
    const std::string startFolder = readLastPath(lastPathFileName);
    std::deque<std::string> pending;
    for (auto& sample : samples) {
        if (pending.empty()) {
            const std::string label = "Zdjecie próbki:" + sample.basename;
            const auto chosen = dialogs().openFiles(FileRequest{{label, "*.jpg"}, label, startFolder});
            // An empty choice means the operator cancelled, which ends the stage without an error.
            if (chosen.empty())
                throw StageEnded{};
            pending.assign(chosen.begin(), chosen.end());
        }
        sample.image = std::move(pending.front());
        pending.pop_front();
        // Now, not when the engine meets it: the operator learns of a bad photo before any typesetting.
        checkPhoto(sample.image);
    }
}

void confirmTexts(std::vector<measurement>& samples) {
    for (auto& sample : samples) {
        const auto confirmed = dialogs().confirmMeasurement({sample.name, sample.name_en, sample.thickness});
        // When the dialog returns nothing, the proposed texts stay unchanged.
        if (!confirmed)
            continue;
        sample.name = confirmed->name;
        sample.name_en = confirmed->nameEn;
        sample.thickness = confirmed->thickness;
    }
}

} // namespace

std::string fixedText(double value, int decimals) {
    // Fixed notation of a double needs at most ~310 integral digits plus the decimals.
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc{})
        throw std::logic_error("fixedText: liczba nie mieści się w buforze");
    return std::string(buffer, end);
}

std::string firstCodePoints(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    // Each step takes one lead byte and then skips UTF-8 continuation bytes (10xxxxxx). So for
    // "Ćma" with a count of 1, the two bytes of "Ć" are returned.
    for (std::size_t taken = 0; taken < count && end < text.size(); ++taken) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
    }
    return std::string(text.substr(0, end));
}

std::optional<CellPosition> search_spreadsheet(const Sheet& sheet, std::string_view text_to_find) {
    return findCell(
        sheet, [&](const Cell& cell) { return cell.type == CellType::Text && cell.text == text_to_find; });
}

std::vector<measurement> loadSampleResults(const Workbook& book_data, bool skip_photos) {
    const Sheet& sheet = book_data.sheet(absorptionSheet);
    std::vector<measurement> samples;
    // A header whose text is not found again in rows 1 to 71 is left out without any message.
    for (std::size_t column = 0; column < sheet.cols(); ++column) {
        auto basename = headerBasename(book_data, sheet, column);
        if (!basename)
            continue;
        measurement sample;
        sample.basename = std::move(*basename);
        sample.excel_coordinates = search_spreadsheet(sheet, sample.basename);
        if (!sample.excel_coordinates)
            continue;
        sample.tube_size = tubeSizeText(book_data, sheet, sample);
        splitBasename(sample);
        readAbsorption(book_data, sheet, sample);
        samples.push_back(std::move(sample));
    }
    // Impedance is read only after every sample's absorption, because it relies on the tube size
    // set there.
    if (const Sheet* impedance = book_data.findSheet(impedanceSheet))
        for (auto& sample : samples)
            readImpedance(book_data, *impedance, sample);
    // With no samples, no photo dialog or confirmation is shown.
    if (samples.empty())
        return samples;
    if (!skip_photos)
        choosePhotos(samples);
    confirmTexts(samples);
    return samples;
}

} // namespace sonavel
