/*
 * Holds a workbook's sheets as sorted sparse cell lists and opens a file by its leading bytes,
 * handing compound files to readXls and zip archives to readXlsx. A Sheet sorts and deduplicates
 * its cells once in its constructor, which lets cell lookups binary-search. cellName and
 * cellTypeName give display names for cells and types.
 */
#include "workbook/workbook.h"

#include "platform/files.h"

#include <algorithm>

namespace sonavel {
namespace {

// Lookups of absent cells return a reference to this one object.
const Cell emptyCell{};

bool before(const PlacedCell& a, const PlacedCell& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
}

} // namespace

const char* cellTypeName(CellType type) {
    switch (type) {
    case CellType::Empty:
        return "empty";
    case CellType::Text:
        return "text";
    case CellType::Number:
        return "number";
    case CellType::Date:
        return "date";
    case CellType::Boolean:
        return "boolean";
    case CellType::Error:
        return "error";
    }
    // Reached only for a value outside the listed enumerators.
    return "empty";
}

std::string cellName(std::size_t row, std::size_t column) {
    std::string letters;
    // Letters form bijective base 26: column 25 gives "Z", column 26 gives "AA", column 27 gives
    // "AB". Rows print one-based, so (0, 27) is "AB1".
    for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters + std::to_string(row + 1);
}

Sheet::Sheet(std::string name, std::vector<PlacedCell> cells) : name_(std::move(name)) {
    // Empty cells are dropped before duplicates are merged, so a later empty duplicate leaves an
    // earlier value in place and empty cells never widen the sheet.
    std::erase_if(cells, [](const PlacedCell& c) { return c.cell.type == CellType::Empty; });
    // A stable sort keeps the file order among duplicates, so the last written cell wins below.
    // Readers deliver cells in file order, nearly always row order already: checking first spares
    // a big sheet the sort's buffer, and keeping the survivors in place spares it a second copy.
    if (!std::is_sorted(cells.begin(), cells.end(), before))
        std::stable_sort(cells.begin(), cells.end(), before);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // kept is the write index, and a duplicate overwrites the last survivor: (0,0)a, (0,0)b,
        // (0,1)c leave (0,0)b and (0,1)c. The kept++ != i test avoids moving a cell onto itself.
        if (kept > 0 && cells[kept - 1].row == cells[i].row && cells[kept - 1].col == cells[i].col)
            cells[kept - 1] = std::move(cells[i]);
        else if (kept++ != i)
            cells[kept - 1] = std::move(cells[i]);
    }
    cells.resize(kept);
    cells_ = std::move(cells);
    // rows_ and cols_ are one past the largest index, and stay zero for a sheet without cells.
    for (const auto& placed : cells_) {
        rows_ = std::max(rows_, placed.row + 1);
        cols_ = std::max(cols_, placed.col + 1);
    }
}

const Cell& Sheet::cell(std::size_t row, std::size_t col) const {
    const PlacedCell key{row, col, {}};
    // The binary search depends on the order set up in the constructor.
    auto it = std::lower_bound(cells_.begin(), cells_.end(), key, before);
    if (it != cells_.end() && it->row == row && it->col == col)
        return it->cell;
    return emptyCell;
}

Workbook::Workbook(std::filesystem::path path, std::vector<Sheet> sheets, DateSystem dateSystem)
    : path_(std::move(path)), sheets_(std::move(sheets)), dateSystem_(dateSystem) {}

std::vector<std::string> Workbook::sheetNames() const {
    std::vector<std::string> names;
    names.reserve(sheets_.size());
    for (const auto& sheet : sheets_)
        names.push_back(sheet.name());
    return names;
}

const Sheet* Workbook::findSheet(std::string_view name) const {
    // Names compare exactly, case included; the first match wins.
    for (const auto& sheet : sheets_)
        if (sheet.name() == name)
            return &sheet;
    return nullptr;
}

const Sheet& Workbook::sheet(std::string_view name) const {
    if (const Sheet* found = findSheet(name))
        return *found;
    throw WorkbookError(path_.string() + ": brak arkusza \"" + std::string(name) + "\"");
}

Workbook openWorkbook(const std::filesystem::path& path) {
    std::string bytes;
    try {
        bytes = readFileBytes(path);
    } catch (const FileError& error) {
        throw WorkbookError(error.what());
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // The span borrows bytes, which live only for this call.
    const std::span<const unsigned char> span(data, bytes.size());
    static constexpr unsigned char cfbMagic[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    static constexpr unsigned char zipMagic[] = {'P', 'K', 0x03, 0x04};
    // The compound-file signature sends the file to readXls and the zip local-header signature to
    // readXlsx; a file shorter than a signature cannot match it.
    if (span.size() >= sizeof cfbMagic && std::equal(std::begin(cfbMagic), std::end(cfbMagic), span.begin()))
        return readXls(span, path);
    if (span.size() >= sizeof zipMagic && std::equal(std::begin(zipMagic), std::end(zipMagic), span.begin()))
        return readXlsx(span, path);
    if (span.empty())
        throw WorkbookError(path.string() + ": plik jest pusty, to nie jest skoroszyt");
    throw WorkbookError(path.string() + ": to nie jest skoroszyt programu Excel (.xls, .xlsx ani .xlsm)");
}

} // namespace sonavel
