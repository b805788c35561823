#pragma once

#include "helpers/mapping_table.h"
#include "platform/workbook/workbook.h"

#include <optional>
#include <string>

namespace sonavel {

// Stage 2's check of the chamber results that the report is about to print: each one the report
// flags ask for is recomputed from the measurement files beside the workbook (reverb_chamber's
// checkChamberJob, with the templates' input maps of the resource folder's excel/). Prints one
// warning line per disagreement and a summary line, or one line saying why the check was skipped;
// with windows, a message box summarises the disagreements. The stage goes on whatever it finds:
// whether the report leaves the laboratory is the operator's decision. With `reportedVolume` (the
// chamber volume the report prints) the workbook's volume is checked against it as well.
void check_results_against_measurements(const std::string& workbookPath, const Workbook& book,
                                        const MappingTable& reportConfig,
                                        std::optional<double> reportedVolume = std::nullopt);

} // namespace sonavel
