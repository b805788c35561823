/*
 * Carries each report document from its engine run to its PDF in the report folder, and keeps
 * process-wide records of progress and outcome. Runs go to engineQueue() under a temporary ASCII
 * job name. finishDocument then checks the temporary PDF: it either renames it to the document's
 * name through placeDocument, or records a failure, keeping the engine's log and removing any
 * older PDF. Before typesetting starts, retirePreviousDocuments clears the documents named in the
 * folder's list file and writes this run's names for the next run. TypesettingProgress and
 * ReportOutcome are function-local singletons, reset by start(); incompleteReportMessage reads the
 * outcome at the end.
 */
#include "core/typesetting.h"

#include "core/engine_queue.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/log.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace sonavel {
namespace fs = std::filesystem;

namespace {

// Temporary job names are plain ASCII, so the engine never sees an operator's text as a file name.
constexpr std::string_view temporaryJobPrefix = "sonavel-tmp-";

// Removes the file when it is there; whether it was.
bool removeIfPresent(const fs::path& path) {
    // A missing file is no error for std::filesystem::remove (it returns false); any other failure
    // throws FileError.
    std::error_code ec;
    const bool removed = fs::remove(path, ec);
    if (ec)
        throw FileError("nie można usunąć pliku " + path.string() + ": " + ec.message());
    return removed;
}

std::string readFrom(const fs::path& path, std::uintmax_t offset) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields empty text, which keepEngineLog treats as nothing
    // printed.
    in.seekg(static_cast<std::streamoff>(offset));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The engine's own log of the temporary job, or when the engine wrote none, what it printed for this
// document; kept under the document's name. Returns the kept file's name, empty when there was nothing.
std::string keepEngineLog(const fs::path& folder, const std::string& temporaryJob, const std::string& jobName,
                          const fs::path& terminalLog) {
    const std::string kept = jobName + std::string(failedLogSuffix);
    const fs::path texLog = folder / (temporaryJob + ".log");
    std::error_code ec;
    // The engine's own log is preferred and moved rather than copied. The terminal output is the
    // fallback, read from its start and written under the same kept name.
    if (fs::is_regular_file(texLog, ec)) {
        fs::rename(texLog, folder / kept, ec);
        if (ec)
            throw FileError("nie można zachować dziennika programu lualatex jako " +
                            (folder / kept).string() + ": " + ec.message());
        return kept;
    }
    const std::string printed = readFrom(terminalLog, 0);
    if (printed.empty())
        return {};
    writeFileAtomic(folder / kept, printed);
    return kept;
}

// The temporary PDF goes whatever ends the typesetting: moved into place, or removed.
class TemporaryPdf {
public:
    // The destructor removes the path and ignores errors. After placeDocument has renamed the
    // file, nothing is left to remove; on a failure, the partial PDF goes.
    explicit TemporaryPdf(fs::path path) : path_(std::move(path)) {}
    ~TemporaryPdf() {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    TemporaryPdf(const TemporaryPdf&) = delete;
    TemporaryPdf& operator=(const TemporaryPdf&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void recordFailure(const ReportDocument& document, std::string reason, std::string keptLog,
                   const fs::path& reportFolder) {
    // True when a PDF of the name exists now, or was removed earlier by retirePreviousDocuments;
    // the second check runs only when nothing was removed here.
    const bool removedOlder = removeIfPresent(reportFolder / (document.jobName + ".pdf")) ||
                              reportOutcome().wasRetired(document.jobName);
    logLine("Uwaga: nie udało się złożyć dokumentu \"" + document.title + "\" (" + document.jobName +
            ".pdf): " + reason);
    reportOutcome().failed({document, std::move(reason), std::move(keptLog), removedOlder});
}

} // namespace

void TypesettingProgress::start() {
    *this = TypesettingProgress{};
    active_ = true;
}

void TypesettingProgress::plan(DocumentKind kind, int runs) {
    // Negative run counts add nothing.
    count(kind).planned += std::max(runs, 0);
}

void TypesettingProgress::begin(DocumentKind kind, std::string what) {
    Count& runs = count(kind);
    // A run beyond the plan raises the plan, so done never exceeds total. For example, planned 2
    // and done 2 become planned 3 on the next begin; only end() raises done.
    runs.planned = std::max(runs.planned, runs.done + 1);
    current_ = std::move(what);
    refresh();
}

void TypesettingProgress::show(std::string what) {
    current_ = std::move(what);
    refresh();
}

void TypesettingProgress::refresh() const {
    // Outside start()..finish(), nothing reaches the dialogs.
    if (active_)
        dialogs().showProgress(current_, done(), total());
}

void TypesettingProgress::end(DocumentKind kind) {
    ++count(kind).done;
}

void TypesettingProgress::finish() {
    // A second finish, or one without a start, does nothing.
    if (!active_)
        return;
    active_ = false;
    dialogs().closeProgress();
}

TypesettingProgress& typesettingProgress() {
    static TypesettingProgress progress;
    return progress;
}

void ReportOutcome::start() {
    *this = ReportOutcome{};
}

void ReportOutcome::made() {
    ++made_;
}

void ReportOutcome::failed(DocumentFailure failure) {
    failures_.push_back(std::move(failure));
}

void ReportOutcome::retired(std::string jobName) {
    retired_.insert(std::move(jobName));
}

bool ReportOutcome::wasRetired(const std::string& jobName) const {
    return retired_.contains(jobName);
}

std::vector<std::string> ReportOutcome::failedCards() const {
    std::vector<std::string> titles;
    for (const DocumentFailure& failure : failures_)
        if (failure.document.kind == DocumentKind::ReportCard)
            titles.push_back(failure.document.title);
    return titles;
}

ReportOutcome& reportOutcome() {
    static ReportOutcome outcome;
    return outcome;
}

// Names are prefix, process id and a per-process counter, for example "sonavel-tmp-4321-1", then
// "-2". The id keeps two stage processes on one folder from sharing a name.
std::string temporaryJobName() {
    static int counter = 0;
    return std::string(temporaryJobPrefix) + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

void placeDocument(const ReportDocument& document, const fs::path& temporaryPdf,
                   const fs::path& reportFolder) {
    const fs::path pdf = reportFolder / (document.jobName + ".pdf");
    std::error_code ec;
    // On POSIX, rename replaces an existing PDF of the document's name in one step, so readers
    // never see a half-written file.
    fs::rename(temporaryPdf, pdf, ec);
    if (ec)
        throw FileError("nie można zapisać pliku " + pdf.string() + ": " + ec.message());
    // A log kept from an earlier failed run of this document no longer tells anything true.
    removeIfPresent(reportFolder / (document.jobName + std::string(failedLogSuffix)));
    reportOutcome().made();
}

bool finishDocument(const ReportDocument& document, const EngineTask& task, const fs::path& reportFolder) {
    const TemporaryPdf temporaryPdf(reportFolder / (task.job.jobName + ".pdf"));
    // The engine's reported failure takes precedence; only without one is a missing or incomplete
    // PDF reported. A status error from exists counts as a missing PDF.
    std::string failure = task.failure;
    std::error_code ec;
    if (failure.empty() && !fs::exists(temporaryPdf.path(), ec))
        failure = "program lualatex nie utworzył pliku PDF";
    else if (failure.empty() && !isCompletePdf(temporaryPdf.path()))
        failure = "program lualatex utworzył niepełny plik PDF";
    if (!failure.empty()) {
        recordFailure(document, std::move(failure),
                      keepEngineLog(reportFolder, task.job.jobName, document.jobName, task.logPath),
                      reportFolder);
        return false;
    }
    placeDocument(document, temporaryPdf.path(), reportFolder);
    return true;
}

bool typesetDocument(const ReportDocument& document, const fs::path& texDirectory,
                     const std::string& texDocument, const fs::path& reportFolder,
                     const std::string& logName) {
    // One run (the 1), queued with its terminal output in latexOut.log of the report folder. The
    // call blocks until this task ends.
    const EngineQueue::Id id =
        engineQueue().add({document.kind, document.title,
                           EngineJob{texDirectory, texDocument, reportFolder, temporaryJobName()}, 1,
                           reportFolder / "latexOut.log"});
    engineQueue().wait({id});
    return finishDocument(document, engineQueue().task(id), reportFolder);
}

void skipDocument(const ReportDocument& document, const std::string& reason, const fs::path& reportFolder,
                  int runs) {
    // Counts the runs that were planned for the document as done, so the progress total can still
    // be reached.
    for (int run = 0; run < runs; ++run)
        typesettingProgress().end(document.kind);
    // A log kept from an earlier failure would describe another run, and this failure has no log
    // of its own.
    removeIfPresent(reportFolder / (document.jobName + std::string(failedLogSuffix)));
    recordFailure(document, reason, {}, reportFolder);
}

void retirePreviousDocuments(const fs::path& reportFolder, const std::vector<std::string>& jobNames) {
    const fs::path list = reportFolder / documentListFile;
    std::vector<std::string> previous;
    if (const auto text = tryReadFile(list)) {
        std::istringstream lines(*text);
        for (std::string name; std::getline(lines, name);)
            if (!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos)
                previous.push_back(name);
    }
    previous.insert(previous.end(), jobNames.begin(), jobNames.end());
    // A name that is both listed and in jobNames is tried twice; the second removal finds nothing
    // and records nothing.
    for (const std::string& jobName : previous) {
        if (removeIfPresent(reportFolder / (jobName + ".pdf")))
            reportOutcome().retired(jobName);
        removeIfPresent(reportFolder / (jobName + std::string(failedLogSuffix)));
    }
    std::string listed;
    for (const std::string& jobName : jobNames)
        listed += jobName + "\n";
    // The list is written only after the removals succeed. If one throws, the old list stays, and
    // the next run tries its names again.
    writeTextAtomic(list, listed);
}

namespace {

void removeMatching(const fs::path& reportFolder, const std::function<bool(const std::string&)>& matches) {
    std::error_code ec;
    // Stops at the first directory error and throws after the pass, so files matched before the
    // error are already removed.
    for (fs::directory_iterator it(reportFolder, ec), end; !ec && it != end; it.increment(ec))
        if (matches(it->path().filename().string()))
            removeIfPresent(it->path());
    if (ec)
        throw FileError("nie można odczytać zawartości folderu " + reportFolder.string() + ": " +
                        ec.message());
}

} // namespace

void removeTemporaryJobFiles(const fs::path& reportFolder) {
    removeMatching(reportFolder,
                   [](const std::string& name) { return name.starts_with(temporaryJobPrefix); });
}

void removeTemporaryJobFiles(const fs::path& reportFolder, const std::vector<std::string>& jobs) {
    removeMatching(reportFolder, [&](const std::string& name) {
        return std::any_of(jobs.begin(), jobs.end(), [&](const std::string& job) {
            // The byte after the job name must be "." or "-". Job "sonavel-tmp-12-3" thus matches
            // "sonavel-tmp-12-3.pdf", but not "sonavel-tmp-12-30.log" of another job.
            return name.size() > job.size() && name.starts_with(job) &&
                   (name[job.size()] == '.' || name[job.size()] == '-');
        });
    });
}

std::string incompleteReportMessage(const ReportOutcome& outcome, const fs::path& reportFolder) {
    // For example, one failure out of five attempts reads "1 z 5". Attempted counts made plus
    // failed documents, skipped ones included.
    std::string message = "raport nie jest kompletny: nie udało się złożyć " +
                          std::to_string(outcome.failures().size()) + " z " +
                          std::to_string(outcome.attempted()) + " dokumentów (folder raportu " +
                          reportFolder.string() + "):";
    for (const DocumentFailure& failure : outcome.failures()) {
        const std::string pdf = failure.document.jobName + ".pdf";
        message += "\n- " + failure.document.title + " (plik \"" + pdf + "\"): " + failure.reason;
        if (!failure.keptLog.empty())
            message += "\n  Dziennik programu lualatex: " + (reportFolder / failure.keptLog).string();
        if (failure.removedOlder)
            message += "\n  Usunięto starszy plik \"" + pdf + "\", bo nie odpowiadał już danym.";
    }
    // The message always ends by saying that the database question was not asked.
    message +=
        "\nO dodanie pomiaru do bazy danych nie zapytano. Usuń przyczynę błędu i uruchom etap ponownie.";
    return message;
}

} // namespace sonavel
