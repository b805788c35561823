#pragma once

#include "platform/engine.h"

#include <string>

namespace sonavel {

enum class DocumentKind { ReportCard, MainReport };

// Counts the engine runs of one report and shows them to the operator through the dialog interface
// ("which document, how many done out of how many"). It shows nothing outside a report run, so a
// report card typeset on its own needs no dialogs.
class TypesettingProgress {
public:
    // A report run begins: counts start from zero and are shown from now on.
    void start();
    // `runs` more runs of this kind are expected; a run beyond the expected ones raises the count.
    void plan(DocumentKind kind, int runs);
    void begin(DocumentKind kind, std::string what);
    // Shows the current state again; called while the engine runs so that the window stays alive.
    void refresh() const;
    void end(DocumentKind kind);
    // Closes the window; nothing is shown until the next start.
    void finish();

    bool active() const { return active_; }
    int done() const { return cards_.done + mainReport_.done; }
    int total() const { return cards_.planned + mainReport_.planned; }

private:
    struct Count {
        int planned = 0;
        int done = 0;
    };
    Count& count(DocumentKind kind) { return kind == DocumentKind::ReportCard ? cards_ : mainReport_; }

    bool active_ = false;
    Count cards_;
    Count mainReport_;
    std::string current_;
};

// The process's one progress (a stage process runs one report).
TypesettingProgress& typesettingProgress();

// Runs the engine on one document of the report. A failed run does not stop the report, but the
// operator gets a log line naming the job and the engine's first error.
void typeset(const EngineJob& job, EngineLog& log, DocumentKind kind, const std::string& what);

} // namespace sonavel
