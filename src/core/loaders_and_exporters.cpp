/*
 * Moves values between workbooks, mapping tables and TeX templates. loadXlsData fills each mapped
 * entry's value from its cell, and checkMappedCells stops the stage on a cell that holds a formula
 * error, or holds a non-number where a number is expected. replaceDefinitions writes values into a
 * template's \def lines in one pass, and saveDictToFile applies it to a file using each entry's
 * macro name.
 */
#include "core/loaders_and_exporters.h"

#include "core/text_rules.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/stage_end.h"
#include "workbook/decimal_text.h"
#include "workbook/xlsx_values.h"

#include <string>

namespace sonavel {
namespace {

bool isDefinitionBlank(char c) {
    // The newline lets "\def" and the macro name sit on separate lines.
    return c == ' ' || c == '\t' || c == '\n';
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// What a cell that is no number holds, for messages.
const char* holding(CellType type) {
    // Every cell type other than a date or a boolean is described as text.
    switch (type) {
    case CellType::Date:
        return "datę";
    case CellType::Boolean:
        return "wartość logiczną";
    default:
        return "tekst";
    }
}

} // namespace

void loadXlsData(const Workbook& book, MappingTable& table, bool replace_new_line) {
    for (auto& [key, entry] : table) {
        // Entries with no sheet are not read from a workbook and keep their value.
        if (entry.sheet.empty())
            continue;
        const Sheet& sheet = book.sheet(entry.sheet);
        const auto row = static_cast<std::size_t>(entry.row);
        const auto column = static_cast<std::size_t>(entry.column);
        // The casts above are used only after this test has ruled out negative coordinates.
        if (entry.row < 0 || entry.column < 0 || !sheet.inUsedArea(row, column)) {
            logLine("Komórka " + key + "(" + std::to_string(entry.row) + "," + std::to_string(entry.column) +
                    ") nie została znaleziona w arkuszu");
            logLine("Ustawiono wartość domyślną " + key + ":" + entry.value);
            continue;
        }
        std::string text;
        try {
            // A cell that cannot be read is rethrown with the file, sheet, cell name and key in
            // front of the message.
            text = cellText(sheet.cell(row, column), book.dateSystem());
        } catch (const WorkbookError& error) {
            throw WorkbookError(book.path().string() + ", arkusz \"" + entry.sheet + "\", komórka " +
                                cellName(row, column) + " (" + key + "): " + error.what());
        }
        // With replace_new_line the text passes through texEscape; otherwise it is stored raw.
        entry.value = replace_new_line ? texEscape(text) : std::move(text);
    }
}

void checkMappedCells(const Workbook& book, const MappingTable& table, const NumberEntries& numbers,
                      const std::set<std::string>& unused) {
    for (const auto& [key, entry] : table) {
        // Uses loadXlsData's skips plus `unused`, so cells that kept their defaults are never
        // checked.
        if (entry.sheet.empty() || entry.row < 0 || entry.column < 0 || unused.contains(key))
            continue;
        const Sheet& sheet = book.sheet(entry.sheet);
        const auto row = static_cast<std::size_t>(entry.row);
        const auto column = static_cast<std::size_t>(entry.column);
        if (!sheet.inUsedArea(row, column))
            continue;
        const Cell& cell = sheet.cell(row, column);
        const auto number = numbers.find(key);
        const std::string place = "plik " + book.path().string() + ", arkusz \"" + entry.sheet +
                                  "\", komórka " + cellName(row, column) + " (" +
                                  (number == numbers.end() ? key : number->second + ", " + key) + ")";
        if (cell.type == CellType::Error)
            throw StageError(place + ": komórka zawiera błąd formuły " +
                             errorTextOfCode(static_cast<int>(cell.number)) +
                             " zamiast wartości; popraw arkusz i uruchom etap ponownie");
        // Numbers and empty cells pass; a text passes only if readDecimalNumber accepts it, such
        // as "10,8".
        if (number == numbers.end() || cell.type == CellType::Number || cell.type == CellType::Empty ||
            (cell.type == CellType::Text && readDecimalNumber(cell.text)))
            continue;
        throw StageError(place + ": komórka zawiera " + holding(cell.type) + " \"" +
                         cellText(cell, book.dateSystem()) + "\", a musi zawierać liczbę");
    }
}

std::string replaceDefinitions(std::string_view text, const std::map<std::string, std::string>& values) {
    static constexpr std::string_view def = "\\def";
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    // Each "\def" found is either replaced with its whole value span or skipped by one character,
    // which becomes the next search start.
    std::size_t pos = text.find(def);
    while (pos != std::string_view::npos) {
        // \def, at most one blank, a backslash, the name, at most one blank, then "{" and the rest
        // of the line up to its last "}".
        std::size_t p = pos + def.size();
        if (p < text.size() && isDefinitionBlank(text[p]))
            ++p;
        std::size_t end = std::string_view::npos;
        std::map<std::string, std::string>::const_iterator value = values.end();
        if (p < text.size() && text[p] == '\\') {
            const std::size_t nameStart = ++p;
            while (p < text.size() && isLetter(text[p]))
                ++p;
            // The name is read as letters only, so for "\def\a1{" the name is "a" and the next
            // character is '1', not '{', so the line is left unchanged.
            value = values.find(std::string(text.substr(nameStart, p - nameStart)));
            if (p < text.size() && isDefinitionBlank(text[p]))
                ++p;
            if (value != values.end() && p < text.size() && text[p] == '{') {
                // The old value runs to the last '}' on the same line; a brace before the '{' does
                // not count, so no span is found and the line stays as it was.
                const std::size_t lineEnd = std::min(text.find('\n', p), text.size());
                const std::size_t lastBrace = text.substr(0, lineEnd).rfind('}');
                if (lastBrace != std::string_view::npos && lastBrace > p)
                    end = lastBrace + 1;
            }
        }
        if (end == std::string_view::npos) {
            pos = text.find(def, pos + 1);
            continue;
        }
        out.append(text.substr(copied, pos - copied));
        // The replacement always has the form "\def \name{value}", whatever spacing the original
        // used.
        out.append("\\def \\").append(value->first).append("{").append(value->second).append("}");
        copied = end;
        // The search resumes in the source after the replaced span, so inserted values are never
        // scanned.
        pos = text.find(def, end);
    }
    out.append(text.substr(copied));
    return out;
}

void saveDictToFile(const std::filesystem::path& inputFile, const std::filesystem::path& outputFile,
                    const MappingTable& table) {
    std::map<std::string, std::string> values;
    // Entries without a macro are not written into the template.
    for (const auto& [key, entry] : table)
        if (!entry.macro.empty())
            values[entry.macro] = entry.value;
    writeTextAtomic(outputFile, replaceDefinitions(readText(inputFile), values));
}

} // namespace sonavel
