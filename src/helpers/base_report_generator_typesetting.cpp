/*
 * A single process-wide progress tracker counts planned and finished typesetting runs per document
 * kind and, while started, shows the current run and the totals in a progress dialog. typeset
 * marks a run as begun, runs the engine, refreshing the dialog during the run when active, marks
 * it ended, and only logs a failure with a reason, so the caller carries on.
 */
#include "helpers/base_report_generator_typesetting.h"

#include "platform/dialogs.h"
#include "platform/log.h"

#include <algorithm>

namespace sonavel {

void TypesettingProgress::start() {
    *this = TypesettingProgress{};
    active_ = true;
}

void TypesettingProgress::plan(DocumentKind kind, int runs) {
    // A negative number of runs adds nothing.
    count(kind).planned += std::max(runs, 0);
}

void TypesettingProgress::begin(DocumentKind kind, std::string what) {
    Count& runs = count(kind);
    // An unplanned run still counts: with 2 planned and 2 done, planned rises to 3, so done never
    // exceeds the total.
    runs.planned = std::max(runs.planned, runs.done + 1);
    current_ = std::move(what);
    refresh();
}

void TypesettingProgress::refresh() const {
    if (active_)
        dialogs().showProgress(current_, done(), total());
}

void TypesettingProgress::end(DocumentKind kind) {
    ++count(kind).done;
}

void TypesettingProgress::finish() {
    if (!active_)
        return;
    active_ = false;
    dialogs().closeProgress();
}

TypesettingProgress& typesettingProgress() {
    static TypesettingProgress progress;
    return progress;
}

void typeset(const EngineJob& job, EngineLog& log, DocumentKind kind, const std::string& what) {
    TypesettingProgress& progress = typesettingProgress();
    progress.begin(kind, what);
    const EngineOutcome outcome =
        progress.active() ? runEngine(job, log, [&progress] { progress.refresh(); }) : runEngine(job, log);
    progress.end(kind);
    if (!outcome.failed())
        return;
    // The engine's first error text is preferred, then a terminating signal, and the exit code
    // otherwise.
    std::string reason;
    if (!outcome.firstError.empty())
        reason = ": " + outcome.firstError;
    else if (outcome.signal != 0)
        reason = " (przerwane sygnałem " + std::to_string(outcome.signal) + ")";
    else
        reason = " (kod wyjścia " + std::to_string(outcome.exitCode) + ")";
    logLine("Uwaga: składanie \"" + job.jobName + "\" programem lualatex nie powiodło się" + reason);
}

} // namespace sonavel
