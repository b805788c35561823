#pragma once

#include "model/mapping_table.h"

#include <set>
#include <string>

namespace sonavel {

// The workbook sheets the chamber kind reads; "Obl_wskaźnika" is written with ź.
inline constexpr const char* chamberSheetDane = "DANE";
inline constexpr const char* chamberSheetObliczenia = "Obliczenia";
inline constexpr const char* chamberSheetWskaznik = "Obl_wskaźnika";
inline constexpr const char* chamberSheetDLa = "DLa";

// The reverberation chamber kind's four tables: the cells of the results workbook, the TeX macros
// they feed, the report flags and the settings of one report card.
struct reverberation_chamber_mappings {
    MappingTable definitionsConfig;
    MappingTable reportConfig;
    MappingTable reportCardConfig;
    MappingTable dbConfig;
};

// A fresh set holding the defaults.
reverberation_chamber_mappings defaultReverberationChamberMappings();

// The process's own tables, created with the defaults on first use and changed in place.
reverberation_chamber_mappings& reverberationChamberMappings();

// The values the kind's reports print, and its database step files, as numbers: the climate of both
// measurements, αw, DLα and the sample area. Their cells must hold numbers; no cell of any entry may
// hold a formula error (checkMappedCells). The band and weighting tables are read as numbers anyway.
const NumberEntries& reverberationChamberNumberEntries();

// DLα and its category: printed and filed only when the job reports DLα (raportDLa).
const std::set<std::string>& reverberationChamberDlaEntries();

} // namespace sonavel
