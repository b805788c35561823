#pragma once

#include <string>

namespace sonavel::impedance_tube {

// Stage 1 of the impedance tube kind: asks for the measurement folder and puts a fresh copy of
// the results workbook template into it. `path` is the folder to work in (the kind's resource
// folder, which holds lastPath.txt and excel/resultsSheet.xlsm); empty keeps the current one.
void main(const std::string& path = "");

} // namespace sonavel::impedance_tube
