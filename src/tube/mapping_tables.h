#pragma once

#include "model/mapping_table.h"

namespace sonavel {

// The impedance tube kind's four tables: cells of the results workbook (sheet "DANE") and of the
// tube export (sheet "Project Setup"), the TeX macros they feed, and the defaults of everything
// that no workbook supplies.
struct ImpedanceTubeMappings {
    MappingTable definitionsConfig;
    MappingTable reportConfig;
    MappingTable reportCardConfig;
    MappingTable dbConfig;
};

// A fresh set holding the defaults.
ImpedanceTubeMappings defaultImpedanceTubeMappings();

// The process's own tables: created with the defaults on first use and changed in place by the
// loader and the kind's steps, so every reader in the process sees the latest values.
ImpedanceTubeMappings& impedanceTubeMappings();

// The values the kind's cards print and its database step files as numbers: the temperature and the
// humidity of the tube export. Their cells must hold numbers; no cell of any entry may hold a formula
// error (checkMappedCells).
const NumberEntries& impedanceTubeNumberEntries();

} // namespace sonavel
