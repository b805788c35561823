/*
 * Builds the chamber kind's four mapping tables from fixed entries and keeps one process-wide set.
 * definitionsConfig ties workbook cells to macros named like their keys, reportConfig holds the
 * report flags, reportCardConfig holds the card settings and dbConfig holds further DANE cells
 * without macros. defaultReverberationChamberMappings builds a fresh set on every call.
 * reverberationChamberMappings builds its set on the first call and returns that same mutable
 * object afterwards, so a change made through it is seen by every later caller.
 */
#include "chamber/mapping_tables.h"

#include <initializer_list>
#include <utility>

namespace sonavel {
namespace {

// Rows and columns count from 0, as the notes on reportConfig and dbConfig read them: row 52,
// column 1 is cell B53.
struct Cell {
    const char* sheet;
    int row;
    int column;
};

// Every entry of these two tables carries a macro named like its key and an empty default.
MappingTable withMacros(std::initializer_list<std::pair<const char*, Cell>> entries) {
    MappingTable table;
    for (const auto& [key, cell] : entries)
        table.emplace(key, MappingEntry{cell.sheet, cell.row, cell.column, key, ""});
    return table;
}

// Column 1 is B, so daneB(2) is cell B3 of DANE.
Cell daneB(int row) {
    return {chamberSheetDane, row, 1};
}

MappingTable definitionsConfig() {
    // An empty sheet name at 0, 0 gives the entry no workbook cell, though its macro is still
    // named after the key.
    const Cell setByGenerator{"", 0, 0};
    return withMacros({
        {"tytulOpracowania", daneB(2)},
        {"tytulOpracowaniaEN", daneB(3)},
        {"typUstroju", daneB(4)},
        {"typUstrojuEN", daneB(5)},
        {"nazwaUstroju", daneB(6)},
        {"wymiaryElementow", daneB(8)},
        {"wymiaryProbki", daneB(7)},
        {"zleceniodawca", daneB(22)},
        {"producent", daneB(23)},
        {"nrUmowy", daneB(24)},
        {"dataZlecenia", daneB(25)},
        {"nrPrzyjeciaZlecenia", daneB(27)},
        {"dataPrzyjeciaZlecenia", daneB(26)},
        {"dataPomiaru", daneB(37)},
        {"dataOkladka", daneB(31)},
        {"dataOkladkaEN", daneB(32)},
        {"wykonawcy", daneB(42)},
        {"nrRaportu", daneB(28)},
        {"opisUstroju", daneB(14)},
        {"opisUstrojuEN", daneB(15)},
        {"polePowierzchniProbki", daneB(10)},
        {"liczbaElementow", daneB(9)},
        {"typMontazu", daneB(12)},
        {"typMontazuEN", daneB(13)},
        {"opisMontazu", daneB(16)},
        {"opisMontazuEN", daneB(17)},
        {"temperaturaPowietrzaProbka", {chamberSheetObliczenia, 82, 3}},
        {"wilgotnoscWzglednaProbka", {chamberSheetObliczenia, 90, 3}},
        {"temperaturaPowietrzaPusta", {chamberSheetObliczenia, 82, 2}},
        {"wilgotnoscWzglednaPusta", {chamberSheetObliczenia, 90, 2}},
        {"alphaW", {chamberSheetWskaznik, 3, 6}},
        {"alphaWParams", {chamberSheetWskaznik, 3, 7}},
        {"DLalpha", {chamberSheetDLa, 25, 9}},
        {"klasaPochlaniania", {chamberSheetWskaznik, 10, 6}},
        {"klasaDLalpha", {chamberSheetDLa, 26, 9}},
        {"zdjecieProbki", setByGenerator},
        {"zdjecieZLudzmi", setByGenerator},
        {"kierownikPracy", daneB(29)},
        {"email", daneB(30)},
    });
}

// Note the rows: `fotele` is B53 and `raportDLa` B54.
MappingTable reportConfig() {
    // Written out in full because these entries differ from the withMacros pattern: raportEN has
    // no macro, and reportLang has no cell but a default of "polish".
    return {
        {"raportEN", {chamberSheetDane, 54, 1, "", ""}},
        {"reportLang", {"", 0, 0, "reportLang", "polish"}},
        {"raportAlphaPL", {chamberSheetDane, 48, 1, "raportAlphaPL", ""}},
        {"raportAlphaEN", {chamberSheetDane, 49, 1, "raportAlphaEN", ""}},
        {"raportAPL", {chamberSheetDane, 50, 1, "raportAPL", ""}},
        {"raportAEN", {chamberSheetDane, 51, 1, "raportAEN", ""}},
        {"raportDLa", {chamberSheetDane, 53, 1, "raportDLa", ""}},
        {"fotele", {chamberSheetDane, 52, 1, "fotele", ""}},
    };
}

MappingTable reportCardConfig() {
    MappingTable table = withMacros({
        {"dataFile", {"", 0, 0}},
        {"reportType", {"", 0, 0}},
        {"reportLang", {"", 0, 0}},
        {"reportGraphMaxVal", {"", 0, 0}},
        {"reportGraphTick", {"", 0, 0}},
        {"foteleLudzie", {"", 0, 0}},
        {"raportDLa", {"", 0, 0}},
        {"reportResultPrecision", {"", 0, 0}},
    });
    // at() finds the entry added just above. The precision is the only non-empty default of this
    // table.
    table.at("reportResultPrecision").value = "2";
    return table;
}

// `wysokosc` reads the same cell as `szerokosc` (B66); B67 is never read.
MappingTable dbConfig() {
    // Every entry is a DANE column-B cell with neither macro nor default, so row 60 is B61.
    const auto entry = [](int row) { return MappingEntry{chamberSheetDane, row, 1, "", ""}; };
    return {
        {"typ_materialu_id", entry(60)}, {"zleceniodawca_id", entry(61)}, {"producent_id", entry(62)},
        {"typ_raportu_id", entry(63)},   {"dlugosc", entry(64)},          {"szerokosc", entry(65)},
        {"wysokosc", entry(65)},
    };
}

} // namespace

reverberation_chamber_mappings defaultReverberationChamberMappings() {
    return {definitionsConfig(), reportConfig(), reportCardConfig(), dbConfig()};
}

const NumberEntries& reverberationChamberNumberEntries() {
    // Built on the first call; every later call returns the same read-only object.
    static const NumberEntries entries{
        {"temperaturaPowietrzaPusta", "temperatura powietrza w pustej komorze"},
        {"temperaturaPowietrzaProbka", "temperatura powietrza w komorze z próbką"},
        {"wilgotnoscWzglednaPusta", "wilgotność względna w pustej komorze"},
        {"wilgotnoscWzglednaProbka", "wilgotność względna w komorze z próbką"},
        {"alphaW", "αw"},
        {"DLalpha", "DLα"},
        {"polePowierzchniProbki", "pole powierzchni próbki"},
    };
    return entries;
}

const std::set<std::string>& reverberationChamberDlaEntries() {
    static const std::set<std::string> entries{"DLalpha", "klasaDLalpha"};
    return entries;
}

reverberation_chamber_mappings& reverberationChamberMappings() {
    // Initialised once, on the first call. Changes made through the returned reference last for
    // the rest of the process.
    static reverberation_chamber_mappings tables = defaultReverberationChamberMappings();
    return tables;
}

} // namespace sonavel
