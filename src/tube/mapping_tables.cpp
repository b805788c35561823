/*
 * Builds the impedance tube kind's default mapping tables from fixed cell positions and keeps one
 * copy for the whole process. Each MappingEntry holds a sheet, a zero-based row, a column, a macro
 * name and a default value. addMacroEntries names each entry's macro after its key, so key and
 * macro stay equal. impedanceTubeMappings builds its static tables once and hands out a reference,
 * so changes made through it persist for the process.
 */
#include "tube/mapping_tables.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace sonavel {
namespace {

constexpr const char* dane = "DANE";
constexpr const char* projectSetup = "Project Setup";

// A value read from column B of "DANE" and written under a macro named like its key.
MappingEntry daneB(int row) {
    return {dane, row, 1, "", ""};
}

// Each entry is copied and its macro set to its key. emplace keeps the first entry for a key, so a
// repeated key in the list is dropped.
void addMacroEntries(MappingTable& table,
                     std::initializer_list<std::pair<const char*, MappingEntry>> entries) {
    for (const auto& [key, entry] : entries) {
        MappingEntry withMacro = entry;
        withMacro.macro = key;
        table.emplace(key, std::move(withMacro));
    }
}

MappingTable definitionsConfig() {
    MappingTable table;
    addMacroEntries(table, {
                               {"tytulOpracowania", daneB(2)},
                               {"tytulOpracowaniaEN", daneB(3)},
                               {"tytulOpracowaniaCd", daneB(4)},
                               {"tytulOpracowaniaCdEn", daneB(5)},
                               {"opisUstroju", daneB(6)},
                               {"zleceniodawca", daneB(22)},
                               {"producent", daneB(23)},
                               {"nrUmowy", daneB(24)},
                               {"dataZlecenia", daneB(25)},
                               {"dataPrzyjeciaZlecenia", daneB(26)},
                               {"nrPrzyjeciaZlecenia", daneB(27)},
                               {"nrRaportu", daneB(28)},
                               {"kierownikPracy", daneB(29)},
                               {"email", daneB(30)},
                               {"dataOkladka", daneB(31)},
                               {"dataOkladkaEN", daneB(32)},
                               {"dataPomiaru", daneB(37)},
                               {"wykonawcy", daneB(42)},
                           });
    return table;
}

// These entries name their macros directly. "raportEN" feeds no macro, and "reportLang" reads no
// cell, only its default "polish".
MappingTable reportConfig() {
    return {
        {"kartyPL", {dane, 48, 1, "kartyPL", ""}},
        {"kartyEN", {dane, 49, 1, "kartyEN", ""}},
        {"raportEN", {dane, 50, 1, "", ""}},
        {"reportLang", {"", 0, 0, "reportLang", "polish"}},
    };
}

// The entries given as {} have no cell and no default, so they stay empty until the report stage
// sets them for each card. The graph and tube defaults, such as xTickNo "21" and tubeSize
// "combined", stand until a card overrides them.
MappingTable reportCardConfig() {
    MappingTable table;
    addMacroEntries(table, {
                               {"temperatura", {projectSetup, 23, 1, "", ""}},
                               {"wilgotnosc", {projectSetup, 24, 1, "", ""}},
                               {"nazwaUstroju", {}},
                               {"gruboscProbki", {}},
                               {"zdjecieProbki", {}},
                               {"dataFile", {}},
                               {"reportLang", {}},
                               {"reportType", {}},
                               {"reportGraphMaxVal", {"", 0, 0, "", "1"}},
                               {"reportGraphTick", {"", 0, 0, "", "0.2"}},
                               {"xTickNo", {"", 0, 0, "", "21"}},
                               {"tubeSize", {"", 0, 0, "", "combined"}},
                           });
    return table;
}

// The database entries carry no macro; their values are read from "DANE" for the upload only.
MappingTable dbConfig() {
    return {
        {"typ_materialu_id", daneB(60)}, {"zleceniodawca_id", daneB(61)}, {"producent_id", daneB(62)},
        {"typ_raportu_id", daneB(63)},   {"dlugosc", daneB(64)},          {"szerokosc", daneB(65)},
        {"wysokosc", daneB(65)},
    };
}

} // namespace

ImpedanceTubeMappings defaultImpedanceTubeMappings() {
    return {definitionsConfig(), reportConfig(), reportCardConfig(), dbConfig()};
}

const NumberEntries& impedanceTubeNumberEntries() {
    // Built once. checkMappedCells requires these two keys' cells to hold numbers.
    static const NumberEntries entries{{"temperatura", "Temperatura"}, {"wilgotnosc", "Wilgotność"}};
    return entries;
}

ImpedanceTubeMappings& impedanceTubeMappings() {
    // A function-local static, initialised once on the first call, thread-safely as C++
    // guarantees.
    static ImpedanceTubeMappings tables = defaultImpedanceTubeMappings();
    return tables;
}

} // namespace sonavel
