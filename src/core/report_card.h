#pragma once

#include "model/mapping_table.h"

#include <string>

namespace sonavel {

// Writes report_path + "reportCardConfig.tex" from "latex/reportCardConfigBase.tex" (every entry by
// its key) and typesets "reportCardFramePL.tex" once into the PDF named after `filename` (shortened
// by documentJobName when the name cannot be a file name). A card that fails does not stop the
// report; reportOutcome() records it (see typesetDocument). `title` is how the progress window and
// the error report name the card to the operator; empty, it is made from `filename` (reportCardTitle).
void generateReportCard(const std::string& filename, const MappingTable& report_card_config,
                        const std::string& report_path, const std::string& latex_files_path,
                        const std::string& title = "");

} // namespace sonavel
