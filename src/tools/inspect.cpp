// sonavel-inspect: shows what the program reads from a workbook, so that an operator can answer
// "why is this field empty in my report?" without guessing.
#include "chamber/mapping_tables.h"
#include "chamber/result_check.h"
#include "core/loaders_and_exporters.h"
#include "core/text_rules.h"
#include "platform/application_folder.h"
#include "tube/mapping_tables.h"
#include "workbook/workbook.h"

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

namespace {

using nlohmann::json;

// Writes the object on one line, with no indent and non-ASCII characters kept as they are. Bytes
// that are not valid UTF-8 become U+FFFD instead of throwing, so a cell with badly encoded text
// still prints as one JSON line.
std::string line(const json& object) {
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A cell whose text cannot be formed shows the error message in parentheses, so one bad cell does
// not end the whole listing.
std::string textOf(const sonavel::Cell& cell, sonavel::DateSystem system) {
    try {
        return sonavel::cellText(cell, system);
    } catch (const sonavel::WorkbookError& error) {
        return std::string("(") + error.what() + ")";
    }
}

// Loads every entry of the kind's tables whose sheet this workbook has, exactly as stage 2 does
// (with TeX escaping), so the loader's own log lines and the resolved values show side by side.
void printMappings(const sonavel::Workbook& book) {
    sonavel::ImpedanceTubeMappings mappings = sonavel::defaultImpedanceTubeMappings();
    const std::pair<const char*, sonavel::MappingTable*> tables[] = {
        {"definitionsConfig", &mappings.definitionsConfig},
        {"reportConfig", &mappings.reportConfig},
        {"reportCardConfig", &mappings.reportCardConfig},
        {"dbConfig", &mappings.dbConfig},
    };
    for (const auto& [tableName, table] : tables) {
        // Only entries whose sheet exists in this workbook are copied into a separate table. The
        // defaults stay untouched, and the loader never looks for a sheet the workbook lacks.
        sonavel::MappingTable present;
        for (const auto& [key, entry] : *table)
            if (!entry.sheet.empty() && book.findSheet(entry.sheet))
                present.emplace(key, entry);
        // Flushing first makes the JSON lines already printed come out ahead of anything the
        // loader writes while it runs.
        std::cout.flush();
        sonavel::loadXlsData(book, present);
        // Runs after loadXlsData has filled each entry's value, so every line shows the resolved
        // value beside its sheet, row and column.
        for (const auto& [key, entry] : present)
            std::cout << line({{"table", tableName},
                               {"key", key},
                               {"sheet", entry.sheet},
                               {"row", entry.row},
                               {"col", entry.column},
                               {"macro", entry.macro},
                               {"value", entry.value}})
                      << '\n';
    }
}

// Output comes in a fixed order: one line for the file and its date system (1904 or 1900), then
// for each sheet a header line followed by one line per listed cell, and finally the mapping lines
// when asked. A workbook that cannot be opened throws to main.
int inspect(const std::filesystem::path& file, bool withMappings) {
    const sonavel::Workbook book = sonavel::openWorkbook(file);
    std::cout << line({{"file", file.string()},
                       {"dateSystem", book.dateSystem() == sonavel::DateSystem::Base1904 ? 1904 : 1900}})
              << '\n';
    for (const sonavel::Sheet& sheet : book.sheets()) {
        std::cout << line({{"sheet", sheet.name()}, {"rows", sheet.rows()}, {"cols", sheet.cols()}}) << '\n';
        for (const sonavel::PlacedCell& placed : sheet.cells())
            std::cout << line({{"sheet", sheet.name()},
                               {"row", placed.row},
                               {"col", placed.col},
                               {"type", sonavel::cellTypeName(placed.cell.type)},
                               {"text", textOf(placed.cell, book.dateSystem())}})
                      << '\n';
    }
    if (withMappings)
        printMappings(book);
    return 0;
}

// The report flags of a chamber workbook, read as the report stage reads them (any text sets one)
// but without the loader's lines for flag cells left empty.
sonavel::MappingTable chamberFlags(const sonavel::Workbook& book) {
    sonavel::MappingTable flags = sonavel::defaultReverberationChamberMappings().reportConfig;
    for (auto& [key, entry] : flags) {
        // Entries with no sheet name, or whose sheet the workbook lacks, keep the value from the
        // default table.
        const sonavel::Sheet* sheet = entry.sheet.empty() ? nullptr : book.findSheet(entry.sheet);
        if (sheet != nullptr)
            entry.value = textOf(
                sheet->cell(static_cast<std::size_t>(entry.row), static_cast<std::size_t>(entry.column)),
                book.dateSystem());
    }
    return flags;
}

// Exit codes of the chamber check: every compared number agrees (0), some disagree (3), the check
// or a part of it could not run (4).
int checkChamber(const std::filesystem::path& target) {
    // A folder stands for the resultsSheet.xlsm inside it; any other path is opened as the
    // workbook itself.
    const std::filesystem::path workbook =
        std::filesystem::is_directory(target) ? target / "resultsSheet.xlsm" : target;
    const sonavel::Workbook book = sonavel::openWorkbook(workbook);
    const auto outcome = sonavel::reverb_chamber::checkChamberJob(
        workbook, book, sonavel::reverb_chamber::checkScopeOf(chamberFlags(book)),
        sonavel::applicationFolder() / "reports" / "reverbChamberAbs" / "excel");
    for (const std::string& text : sonavel::reverb_chamber::checkLines(outcome))
        std::cout << text << '\n';
    // Disagreements decide first: a run with disagreements and skipped parts still returns 3, not
    // 4.
    if (!outcome.disagreements.empty())
        return 3;
    return outcome.skipped.empty() ? 0 : 4;
}

} // namespace

int main(int argc, char** argv) {
    // Holds the arguments without the program name, so a usable call has one to three of them.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    // With "--kind chamber PLIK", the tool prints a message and exits 2 without opening the file.
    if (args.size() == 3 && args[0] == "--kind" && args[1] == "chamber") {
        std::cerr << "sonavel-inspect: tabele komory pogłosowej nie są jeszcze dostępne\n";
        return 2;
    }
    const bool tube = args.size() == 3 && args[0] == "--kind" && args[1] == "tube";
    const bool chamberCheck = args.size() == 2 && args[0] == "--check-chamber";
    // The size tests come before args[0], so with no arguments the expression is already true and
    // args[0] is never read. A lone "--help", or any other shape of arguments, prints the usage
    // and exits 2.
    if (!(args.size() == 1 || tube || chamberCheck) || args[0] == "--help") {
        std::cerr
            << "Użycie: sonavel-inspect [--kind tube] PLIK\n"
               "       sonavel-inspect --check-chamber FOLDER\n"
               "Wypisuje obszar użyty każdego arkusza i każdą niepustą komórkę skoroszytu (.xls, .xlsx, "
               ".xlsm) jako wiersze JSON; z --kind tube także wartość każdego wpisu tabel rury "
               "impedancyjnej odczytaną z tego skoroszytu.\n"
               "Z --check-chamber porównuje wyniki arkusza resultsSheet.xlsm (i resultsSheetLudzie.xlsm) "
               "folderu zlecenia komory pogłosowej z obliczeniem z plików pusta.txt, probka.txt i dane.txt, "
               "tak jak etap 2; kod wyjścia 0: wszystko się zgadza, 3: są niezgodności, 4: sprawdzenia "
               "(lub jego części) nie dało się wykonać.\n";
        return 2;
    }
    try {
        // In every accepted form, the path is the last argument.
        if (chamberCheck)
            return checkChamber(std::string(args.back()));
        return inspect(std::string(args.back()), tube);
    } catch (const std::exception& error) {
        std::cout.flush();
        std::cerr << "sonavel-inspect: " << error.what() << '\n';
        return 1;
    }
}
