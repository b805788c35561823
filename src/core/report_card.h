#pragma once

#include "model/mapping_table.h"

#include <optional>
#include <string>
#include <vector>

namespace sonavel {

// Writes report_path + "reportCardConfig.tex" from "latex/reportCardConfigBase.tex" (every entry by
// its key) and typesets "reportCardFramePL.tex" once into the PDF named after `filename` (shortened
// by documentJobName when the name cannot be a file name). A card that fails does not stop the
// report; reportOutcome() records it (see typesetDocuments). `title` is how the progress window and
// the error report name the card to the operator; empty, it is made from `filename` (reportCardTitle).
void generateReportCard(const std::string& filename, const MappingTable& report_card_config,
                        const std::string& report_path, const std::string& latex_files_path,
                        const std::string& title = "");

// One report card of a job, for generateReportCards: its name and title as generateReportCard takes
// them, its settings, and for a kind whose cards each have a data table of their own, the table's text
// (the settings' dataFile names where a card typeset on its own reads it).
struct ReportCardJob {
    std::string filename;
    std::string title;
    MappingTable settings;
    std::optional<std::string> data;
};

// Typesets a job's cards as generateReportCard would one by one, in fewer engine runs: the cards of one
// language (their reportLang) in one run of "reportCardFramePL.tex", the languages side by side, each
// run's PDF split into one file per card with the card's own metadata. A run that fails or leaves no
// whole account of its cards is typeset again one card per run, so that the error report names the card
// that failed. Afterwards "reportCardConfig.tex" and the last card's data table are those of the last
// card, as typesetting the cards one by one leaves them.
void generateReportCards(const std::vector<ReportCardJob>& cards, const std::string& report_path,
                         const std::string& latex_files_path);

} // namespace sonavel
