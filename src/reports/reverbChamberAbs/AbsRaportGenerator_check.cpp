#include "reports/reverbChamberAbs/AbsRaportGenerator_check.h"

#include "platform/dialogs.h"
#include "platform/log.h"
#include "reports/reverbChamberAbs/chamber_check.h"

namespace sonavel {

void check_results_against_measurements(const std::string& workbookPath, const Workbook& book,
                                        const MappingTable& reportConfig) {
    // Stage 2 runs in the kind's resource folder, whose excel/ holds the templates and their maps.
    const reverb_chamber::CheckOutcome outcome = reverb_chamber::checkChamberJob(
        workbookPath, book, reverb_chamber::checkScopeOf(reportConfig), "excel");
    for (const std::string& line : reverb_chamber::checkLines(outcome))
        logLine(line);
    if (!outcome.disagreements.empty())
        dialogs().showWarning("Sprawdzenie wyników", reverb_chamber::disagreementSummary(outcome));
}

} // namespace sonavel
