#pragma once

#include "core/engine_queue.h"
#include "model/mapping_table.h"

#include <optional>
#include <string>
#include <vector>

namespace sonavel {

// Writes report_path + "reportCardConfig.tex" from "latex/reportCardConfigBase.tex" (every entry by
// its key) and typesets "reportCardFramePL.tex" once into the PDF named after `filename` (shortened
// by documentJobName when the name cannot be a file name). A card that fails does not stop the
// report; reportOutcome() records it (see typesetDocument). `title` is how the progress window and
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

// Typesets a job's cards as generateReportCard would one by one, in fewer engine runs: all of them in
// one run of "reportCardFramePL.tex" (cards that run leaves out, where their language's page header has
// another height than the first card's, in a run of their language), the run's PDF split into one file
// per card with the card's own metadata. A run that fails or leaves no whole account of its cards is
// typeset again one card per run, so that the error report names the card that failed. Afterwards
// "reportCardConfig.tex" and the last card's data table are those of the last card, as typesetting the
// cards one by one leaves them. The runs start at once on the engine queue (engineQueue()), so other
// documents may be typeset beside them; finish() waits for them and makes the cards.
class ReportCardRuns {
public:
    ReportCardRuns(std::vector<ReportCardJob> cards, std::string report_path, std::string latex_files_path);
    ReportCardRuns(const ReportCardRuns&) = delete;
    ReportCardRuns& operator=(const ReportCardRuns&) = delete;

    void finish();

private:
    struct Run {
        std::vector<std::size_t> cards; // indexes into cards_
        std::string job;                // the run's temporary job name
        EngineQueue::Id task = 0;
    };
    // Starts a run for each language of `indexes` (one for all when `mixed`).
    std::vector<Run> start(const std::vector<std::size_t>& indexes, bool mixed);
    // Splits a finished run's PDF into its cards and moves each into place. Returns the cards the run
    // left out; nothing when the run failed or gave no whole account of its cards.
    std::optional<std::vector<std::size_t>> place(const Run& run);

    std::vector<ReportCardJob> cards_;
    std::string report_path_;
    std::string latex_files_path_;
    std::string settingsTemplate_;
    std::vector<std::string> settingsFiles_;
    std::vector<Run> runs_;
    std::vector<std::string> jobs_; // the temporary names of the cards' files and runs
    bool finished_ = false;
};

// ReportCardRuns made and finished at once.
void generateReportCards(std::vector<ReportCardJob> cards, const std::string& report_path,
                         const std::string& latex_files_path);

} // namespace sonavel
