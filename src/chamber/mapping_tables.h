#pragma once

#include "model/mapping_table.h"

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

} // namespace sonavel
