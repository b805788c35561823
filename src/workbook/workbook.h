#pragma once

#include "workbook/cell.h"
#include "workbook/dates.h"

#include <cstddef>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sonavel {

// Any failure to read a workbook; the message names the file and says what is wrong.
class WorkbookError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PlacedCell {
    std::size_t row = 0;
    std::size_t col = 0;
    Cell cell;
};

class Sheet {
public:
    // Cells of type Empty are dropped; the used area is the extent of the remaining cells.
    // Later cells at the same position replace earlier ones.
    Sheet(std::string name, std::vector<PlacedCell> cells);

    const std::string& name() const { return name_; }
    std::size_t rows() const { return rows_; }
    std::size_t cols() const { return cols_; }
    bool inUsedArea(std::size_t row, std::size_t col) const { return row < rows_ && col < cols_; }

    // The cell at a position; an Empty cell where nothing is stored.
    const Cell& cell(std::size_t row, std::size_t col) const;

    // Every non-empty cell, row by row, left to right.
    const std::vector<PlacedCell>& cells() const { return cells_; }

private:
    std::string name_;
    std::vector<PlacedCell> cells_;
    std::size_t rows_ = 0;
    std::size_t cols_ = 0;
};

class Workbook {
public:
    Workbook(std::filesystem::path path, std::vector<Sheet> sheets, DateSystem dateSystem);

    const std::filesystem::path& path() const { return path_; }
    DateSystem dateSystem() const { return dateSystem_; }
    std::vector<std::string> sheetNames() const;
    const std::vector<Sheet>& sheets() const { return sheets_; }

    // nullptr when the workbook has no sheet of exactly that name.
    const Sheet* findSheet(std::string_view name) const;
    // Throws WorkbookError naming the file and the sheet when there is none.
    const Sheet& sheet(std::string_view name) const;

private:
    std::filesystem::path path_;
    std::vector<Sheet> sheets_;
    DateSystem dateSystem_;
};

// Opens a legacy .xls (CFB + BIFF8) or an OOXML .xlsx/.xlsm workbook; the format is decided by
// the file's content, never by its extension.
Workbook openWorkbook(const std::filesystem::path& path);

// The readers on bytes already in memory; `path` only names the file in messages.
Workbook readXls(std::span<const unsigned char> bytes, const std::filesystem::path& path);
Workbook readXlsx(std::span<const unsigned char> bytes, const std::filesystem::path& path);

} // namespace sonavel
