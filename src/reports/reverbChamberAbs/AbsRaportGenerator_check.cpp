/*
 * Runs stage 2's result check for the reverberation-chamber report and reports it. The volume
 * check comes first and then the chamber check; each finding is logged line by line, and one
 * warning dialog gathers the volume message and the disagreement summary.
 */
#include "reports/reverbChamberAbs/AbsRaportGenerator_check.h"

#include "platform/dialogs.h"
#include "platform/log.h"
#include "reports/reverbChamberAbs/chamber_check.h"

namespace sonavel {

void check_results_against_measurements(const std::string& workbookPath, const Workbook& book,
                                        const MappingTable& reportConfig,
                                        std::optional<double> reportedVolume) {
    // Stage 2 runs in the kind's resource folder, whose excel/ holds the templates and their maps.
    const std::filesystem::path templates = "excel";
    const std::optional<std::string> volume =
        reportedVolume ? reverb_chamber::volumeMismatch(workbookPath, book, templates, *reportedVolume)
                       : std::nullopt;
    if (volume)
        logLine(*volume);
    const reverb_chamber::CheckOutcome outcome = reverb_chamber::checkChamberJob(
        workbookPath, book, reverb_chamber::checkScopeOf(reportConfig), templates);
    for (const std::string& line : reverb_chamber::checkLines(outcome))
        logLine(line);
    // Drops the volume message up to and including its first space; with no space, find returns
    // npos, npos + 1 wraps to 0, and the whole message is kept.
    std::string summary = volume ? volume->substr(volume->find(' ') + 1) : std::string();
    if (!outcome.disagreements.empty())
        summary += (summary.empty() ? "" : "\n\n") + reverb_chamber::disagreementSummary(outcome);
    if (!summary.empty())
        dialogs().showWarning("Sprawdzenie wyników", summary);
}

} // namespace sonavel
