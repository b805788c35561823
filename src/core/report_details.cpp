/*
 * Reads the optional report-detail cells of sheet "DANE" into a mapping table, and checks two of
 * them against outside rules. commonReportDetails builds the table: each key maps either to a DANE
 * cell or to an entry with no sheet, which only program code fills. loadOptionalCells fills the
 * cell entries through optionalCellText, TeX-escaped. chooseApprover and bindingLanguage read
 * their cells raw and match them against the lab profile or fixed word lists; setApprover then
 * writes the profile's names into the table. Every error and warning names its file, sheet and
 * cell through place().
 */
#include "core/report_details.h"

#include "core/lab_profile_tex.h"
#include "core/text_rules.h"
#include "platform/stage_end.h"
#include "platform/text_decoding.h"
#include "workbook/xlsx_values.h"

#include <algorithm>
#include <array>

namespace sonavel {
namespace {

constexpr const char* dane = "DANE";

// An entry in column 1 of sheet DANE at the given row. Its macro and value are left empty;
// commonReportDetails sets the macro afterwards.
MappingEntry daneCell(int row) {
    return {dane, row, 1, "", ""};
}

// With no sheet, loadOptionalCells skips this entry, so only program code ever sets its value.
MappingEntry setByProgram(std::string value = {}) {
    return {"", 0, 0, "", std::move(value)};
}

// The shared cells: the approver and the binding language beside the head of work, the items' receipt
// and the deviations beside the measurement date.
const MappingEntry approverCell = daneCell(33);
// Kept as named constants so that chooseApprover, bindingLanguage and the table read the same
// cells, and their errors point at those cells.
const MappingEntry bindingLanguageCell = daneCell(34);

// Builds the Polish location phrase used in errors, for example: plik X, arkusz "DANE", komórka
// followed by the cell name.
std::string place(const Workbook& book, const MappingEntry& entry) {
    return "plik " + book.path().string() + ", arkusz \"" + entry.sheet + "\", komórka " +
           cellName(static_cast<std::size_t>(entry.row), static_cast<std::size_t>(entry.column));
}

// The tables are searched in order and the first one holding the key wins. The pointer is valid
// only while that table is left unchanged.
const MappingEntry* findEntry(const std::vector<const MappingTable*>& tables, const std::string& key) {
    for (const MappingTable* table : tables)
        if (const auto found = table->find(key); found != table->end())
            return &found->second;
    return nullptr;
}

} // namespace

MappingTable commonReportDetails() {
    MappingTable table = {
        {"zatwierdzajacy", approverCell},
        {"wersjaWiazaca", bindingLanguageCell},
        {"dataPrzyjeciaProbek", daneCell(38)},
        {"stanProbek", daneCell(39)},
        {"stanProbekEN", daneCell(40)},
        {"odstepstwa", daneCell(43)},
        {"odstepstwaEN", daneCell(44)},
        {"zatwierdzajacyEN", setByProgram()},
        {"funkcjaZatwierdzajacego", setByProgram()},
        {"funkcjaZatwierdzajacegoEN", setByProgram()},
        {"wersjaAngielska", setByProgram()},
    };
    // This default holds until load_report_details replaces it with the checked value from
    // bindingLanguage.
    table.at("wersjaWiazaca").value = "polish";
    // Each macro takes its key's name, so the template's macro names must match these keys.
    for (auto& [key, entry] : table)
        entry.macro = key;
    return table;
}

std::optional<std::string> optionalCellText(const Workbook& book, const MappingEntry& entry) {
    const Sheet* sheet = book.findSheet(entry.sheet);
    const auto row = static_cast<std::size_t>(entry.row);
    const auto column = static_cast<std::size_t>(entry.column);
    // The negative check uses the signed fields, because the casts above would turn -1 into a huge
    // index.
    if (sheet == nullptr || entry.row < 0 || entry.column < 0 || !sheet->inUsedArea(row, column))
        return std::nullopt;
    // For error cells, the number field holds the error code that errorTextOfCode turns into text.
    const Cell& cell = sheet->cell(row, column);
    // The report would print the error's code as the operator's text.
    if (cell.type == CellType::Error)
        throw StageError(place(book, entry) + ": komórka zawiera błąd formuły " +
                         errorTextOfCode(static_cast<int>(cell.number)) +
                         " zamiast wartości; popraw arkusz i uruchom etap ponownie");
    // The cell's location is put in front of the workbook error, so the operator knows which cell
    // to correct.
    try {
        return cellText(cell, book.dateSystem());
    } catch (const WorkbookError& error) {
        throw WorkbookError(place(book, entry) + ": " + error.what());
    }
}

void loadOptionalCells(const Workbook& book, MappingTable& table) {
    for (auto& [key, entry] : table) {
        // Entries set by the program have no sheet and are left as they are.
        if (entry.sheet.empty())
            continue;
        // A missing sheet or a cell outside the used area keeps the default. A cell that is
        // present replaces the default with its escaped text.
        if (const auto text = optionalCellText(book, entry))
            entry.value = texEscape(*text);
    }
}

const LabApprover& chooseApprover(const LabProfile& profile, std::string_view kind, const Workbook& book) {
    const std::vector<const LabApprover*> approvers = profile.approversOf(kind);
    if (approvers.empty())
        throw StageError("profil laboratorium " + profile.file.string() +
                         " nie wymienia nikogo, kto może "
                         "zatwierdzać sprawozdania rodzaju \"" +
                         std::string(kind) + "\" (sekcja [approver])");
    // A missing cell counts the same as an empty one. Surrounding blanks are trimmed before
    // comparing.
    const std::string named(trimBlanks(optionalCellText(book, approverCell).value_or("")));
    if (named.empty())
        return *approvers.front();
    std::string allowed;
    for (const LabApprover* approver : approvers) {
        if (named == approver->name.polish || named == approver->name.english)
            return *approver;
        // Builds the list of Polish names, joined by "; ", for the error below. It is only
        // complete when no approver matched.
        allowed += (allowed.empty() ? "" : "; ") + approver->name.polish;
    }
    throw StageError("Zatwierdzający \"" + named + "\" (" + place(book, approverCell) +
                     ") nie jest w profilu laboratorium osobą uprawnioną do zatwierdzania sprawozdań tego "
                     "rodzaju; uprawnieni: " +
                     allowed);
}

void setApprover(MappingTable& details, const LabApprover& approver) {
    details.at("zatwierdzajacy").value = labText(approver.name.polish);
    details.at("zatwierdzajacyEN").value = labText(approver.name.english);
    details.at("funkcjaZatwierdzajacego").value = labText(approver.function.polish);
    details.at("funkcjaZatwierdzajacegoEN").value = labText(approver.function.english);
}

// Example: " EN " is trimmed to "EN", lowered to "en", and returns "english". The error quotes the
// trimmed text, not the lowered one.
std::string bindingLanguage(const Workbook& book) {
    static constexpr std::array<std::string_view, 5> polish = {"pl", "polski", "polska", "polish",
                                                               "po polsku"};
    static constexpr std::array<std::string_view, 6> english = {"en",      "angielski", "angielska",
                                                                "english", "ang",       "po angielsku"};
    const std::string text(trimBlanks(optionalCellText(book, bindingLanguageCell).value_or("")));
    const std::string word = asciiLower(text);
    if (word.empty() || std::find(polish.begin(), polish.end(), word) != polish.end())
        return "polish";
    if (std::find(english.begin(), english.end(), word) != english.end())
        return "english";
    throw StageError("Wersja wiążąca \"" + text + "\" (" + place(book, bindingLanguageCell) +
                     ") nie jest językiem raportu: wpisz PL (wiąże wersja polska) albo EN (wiąże wersja "
                     "angielska); puste pole oznacza wersję polską");
}

std::vector<std::string> missingEnglishWarnings(const std::vector<EnglishTwin>& twins,
                                                const std::vector<const MappingTable*>& tables,
                                                const std::string& workbookPath, bool englishReport,
                                                bool englishCards) {
    std::vector<std::string> warnings;
    for (const EnglishTwin& twin : twins) {
        // A twin is checked only when the English report is made, or when English cards are made
        // and the twin appears on them.
        if (!englishReport && !(englishCards && twin.onCards))
            continue;
        const MappingEntry* english = findEntry(tables, twin.english);
        const MappingEntry* polish = findEntry(tables, twin.polish);
        // A warning is given only when both keys exist, the Polish text is non-empty and the
        // English text is empty.
        if (english == nullptr || polish == nullptr || polish->value.empty() || !english->value.empty())
            continue;
        const auto cell = [](const MappingEntry& entry) {
            return cellName(static_cast<std::size_t>(entry.row), static_cast<std::size_t>(entry.column));
        };
        // The file location uses the English entry's sheet; the Polish cell is named only by its
        // cell name.
        warnings.push_back("Uwaga: brak angielskiej wersji tekstu z komórki " + cell(*polish) + " (plik " +
                           workbookPath + ", arkusz \"" + english->sheet + "\", komórka " + cell(*english) +
                           " jest pusta): dokumenty angielskie podają w tym miejscu tekst polski");
    }
    return warnings;
}

} // namespace sonavel
