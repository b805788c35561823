#pragma once

#include "core/document_names.h"
#include "platform/engine.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace sonavel {

enum class DocumentKind { ReportCard, MainReport };

// One document of a report: how a person names it and the name of its PDF in the report folder.
struct ReportDocument {
    DocumentKind kind = DocumentKind::ReportCard;
    std::string title;   // "Karta: Pianka PU 25 (PL)", "Raport główny (EN)"
    std::string jobName; // the PDF is jobName + ".pdf"
};

// A document that was not made in this run, and what became of its files.
struct DocumentFailure {
    ReportDocument document;
    std::string reason;        // the engine's first error, or why the document was not typeset
    std::string keptLog;       // name of the engine's log kept in the report folder; empty when none
    bool removedOlder = false; // an older PDF of the document's name was removed
};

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
    // Shows what runs now without counting a run.
    void show(std::string what);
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

// What became of the documents of one report run: a run ends normally only when every document it
// set out to typeset was made.
class ReportOutcome {
public:
    void start();
    void made();
    void failed(DocumentFailure failure);
    // An older PDF of the document was removed before this run typeset anything.
    void retired(std::string jobName);
    bool wasRetired(const std::string& jobName) const;

    int attempted() const { return made_ + static_cast<int>(failures_.size()); }
    const std::vector<DocumentFailure>& failures() const { return failures_; }
    // Titles of the report cards that failed, in order.
    std::vector<std::string> failedCards() const;

private:
    int made_ = 0;
    std::vector<DocumentFailure> failures_;
    std::set<std::string> retired_;
};

// The process's one outcome record.
ReportOutcome& reportOutcome();

// Typesets one document with one engine run, its terminal output in `logName` of the report folder
// (emptied first), under a temporary job name, so that a failed or
// interrupted run never leaves a broken file under the document's name: the PDF is moved into place
// (atomic rename) only when the run succeeded and the PDF is whole. A failed document does not stop the
// report: an older PDF of its name is removed (it no longer matches the data), the engine's log is kept
// as jobName + failedLogSuffix, a log line names the document and the engine's first error, and
// reportOutcome() records it. Returns whether the document was made. Throws StageError when the engine
// cannot be started.
bool typesetDocument(const ReportDocument& document, const std::filesystem::path& texDirectory,
                     const std::string& texDocument, const std::filesystem::path& reportFolder,
                     const std::string& logName);

struct EngineTask;

// A document whose runs ended: its PDF, under the temporary job name, is moved into place when the runs
// succeeded and it is whole; else the failure is recorded as typesetDocument records it. Whether it was
// made.
bool finishDocument(const ReportDocument& document, const EngineTask& task,
                    const std::filesystem::path& reportFolder);

// A job name for a run whose PDF is moved or split into place afterwards: plain ASCII, so the engine
// never sees an operator's text as a file name; removeTemporaryJobFiles clears what such runs leave.
std::string temporaryJobName();

// A made document's PDF, written under a temporary name, moved into place; a log kept from an earlier
// failure of the document is removed and reportOutcome() records it as made.
void placeDocument(const ReportDocument& document, const std::filesystem::path& temporaryPdf,
                   const std::filesystem::path& reportFolder);

// Records a document that is not typeset at all (its inputs failed), removing an older PDF of its name.
void skipDocument(const ReportDocument& document, const std::string& reason,
                  const std::filesystem::path& reportFolder, int runs);

// Makes way for a run's documents before the first of them is typeset: removes the PDFs (and the logs
// kept from failures) of the documents the previous run listed in the report folder
// (documentListFile) and of `jobNames`, this run's documents, then lists `jobNames` for the next run.
// So a run that is killed or fails never leaves documents of two runs side by side, and a document
// this run no longer makes does not linger beside the new ones. Names in the list that are no plain
// file names are ignored. Records every removed PDF in reportOutcome().
void retirePreviousDocuments(const std::filesystem::path& reportFolder,
                             const std::vector<std::string>& jobNames);

// Removes what typesetting under temporary job names may have left behind after a crash.
void removeTemporaryJobFiles(const std::filesystem::path& reportFolder);
// Removes the files of these temporary jobs: named after one of them and a "." or "-".
void removeTemporaryJobFiles(const std::filesystem::path& reportFolder, const std::vector<std::string>& jobs);

// The error report of a run whose documents did not all come out, listing each failed document with
// its reason, its kept log and a removed older PDF.
std::string incompleteReportMessage(const ReportOutcome& outcome, const std::filesystem::path& reportFolder);

} // namespace sonavel
