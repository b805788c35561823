#include "core/typesetting.h"

#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/log.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace sonavel {
namespace fs = std::filesystem;

namespace {

// Temporary job names are plain ASCII, so the engine never sees an operator's text as a file name.
constexpr std::string_view temporaryJobPrefix = "sonavel-tmp-";

std::string runFailure(const EngineOutcome& outcome) {
    if (!outcome.firstError.empty())
        return outcome.firstError;
    if (outcome.signal != 0)
        return "program lualatex został przerwany sygnałem " + std::to_string(outcome.signal);
    return "program lualatex zakończył się kodem wyjścia " + std::to_string(outcome.exitCode) +
           " bez komunikatu o błędzie";
}

// Removes the file when it is there; whether it was.
bool removeIfPresent(const fs::path& path) {
    std::error_code ec;
    const bool removed = fs::remove(path, ec);
    if (ec)
        throw FileError("nie można usunąć pliku " + path.string() + ": " + ec.message());
    return removed;
}

std::string readFrom(const fs::path& path, std::uintmax_t offset) {
    std::ifstream in(path, std::ios::binary);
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
    count(kind).planned += std::max(runs, 0);
}

void TypesettingProgress::begin(DocumentKind kind, std::string what) {
    Count& runs = count(kind);
    runs.planned = std::max(runs.planned, runs.done + 1);
    current_ = std::move(what);
    refresh();
}

void TypesettingProgress::show(std::string what) {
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

std::string temporaryJobName() {
    static int counter = 0;
    return std::string(temporaryJobPrefix) + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

bool oneRunPerDocument() {
    const char* value = std::getenv("SONAVEL_ONE_RUN_PER_DOCUMENT");
    return value != nullptr && std::string_view(value) == "1";
}

EngineQueue::Id EngineQueue::add(EngineTask task) {
    entries_.emplace_back(std::move(task));
    startWaiting();
    return entries_.size() - 1;
}

void EngineQueue::wait(const std::vector<Id>& ids) {
    using namespace std::chrono_literals;
    auto lastRefresh = std::chrono::steady_clock::now();
    while (true) {
        startWaiting();
        if (std::all_of(ids.begin(), ids.end(), [&](Id id) { return entries_.at(id).done; }))
            return;
        if (noteEnded())
            continue;
        std::this_thread::sleep_for(10ms);
        if (std::chrono::steady_clock::now() - lastRefresh >= 100ms) {
            typesettingProgress().refresh();
            lastRefresh = std::chrono::steady_clock::now();
        }
    }
}

void EngineQueue::cancel(Id id) {
    Entry& entry = entries_.at(id);
    if (entry.done)
        return;
    entry.running.reset();
    entry.task.failure = "przerwano";
    end(entry, entry.task.runs - entry.ended);
}

void EngineQueue::startWaiting() {
    const std::size_t slots = oneRunPerDocument() ? 1 : std::max(1u, std::thread::hardware_concurrency());
    std::size_t running = 0;
    for (const Entry& entry : entries_)
        running += entry.running ? 1 : 0;
    for (Entry& entry : entries_) {
        if (running >= slots)
            return;
        if (entry.done || entry.running)
            continue;
        if (!entry.log)
            entry.log.emplace(entry.task.logPath, entry.task.keepLog);
        ++entry.started;
        entry.running.emplace(entry.task.job, *entry.log);
        ++running;
        if (entry.task.counted)
            typesettingProgress().begin(entry.task.kind, runningTitles());
        else
            typesettingProgress().show(runningTitles());
    }
}

bool EngineQueue::noteEnded() {
    bool ended = false;
    for (Entry& entry : entries_) {
        if (!entry.running)
            continue;
        const std::optional<EngineOutcome> outcome = entry.running->poll();
        if (!outcome)
            continue;
        entry.running.reset();
        ended = true;
        if (outcome->failed()) {
            entry.task.failure = runFailure(*outcome);
            // A run after a failed one would only repeat its error; its steps count as done.
            end(entry, entry.task.runs - entry.ended);
        } else {
            end(entry, 1);
        }
    }
    return ended;
}

void EngineQueue::end(Entry& entry, int steps) {
    for (int step = 0; step < steps; ++step) {
        ++entry.ended;
        if (entry.task.counted)
            typesettingProgress().end(entry.task.kind);
    }
    entry.done = entry.ended >= entry.task.runs;
    if (entry.done)
        entry.log.reset();
}

std::string EngineQueue::runningTitles() const {
    std::string titles;
    for (const Entry& entry : entries_)
        if (entry.running)
            titles += (titles.empty() ? "" : ", ") + entry.task.title;
    return titles;
}

EngineQueue& engineQueue() {
    static EngineQueue queue;
    return queue;
}

void runEngineTasks(std::vector<EngineTask>& tasks) {
    std::vector<EngineQueue::Id> ids;
    for (EngineTask& task : tasks)
        ids.push_back(engineQueue().add(task));
    engineQueue().wait(ids);
    for (std::size_t i = 0; i < tasks.size(); ++i)
        tasks[i].failure = engineQueue().task(ids[i]).failure;
}

void recordFailedDocument(const ReportDocument& document, std::string reason, const std::string& temporaryJob,
                          const EngineTask& task, const fs::path& reportFolder) {
    recordFailure(document, std::move(reason),
                  keepEngineLog(reportFolder, temporaryJob, document.jobName, task.logPath), reportFolder);
}

void placeDocument(const ReportDocument& document, const fs::path& temporaryPdf,
                   const fs::path& reportFolder) {
    const fs::path pdf = reportFolder / (document.jobName + ".pdf");
    std::error_code ec;
    fs::rename(temporaryPdf, pdf, ec);
    if (ec)
        throw FileError("nie można zapisać pliku " + pdf.string() + ": " + ec.message());
    // A log kept from an earlier failed run of this document no longer tells anything true.
    removeIfPresent(reportFolder / (document.jobName + std::string(failedLogSuffix)));
    reportOutcome().made();
}

bool finishDocument(const ReportDocument& document, const EngineTask& task, const fs::path& reportFolder) {
    const TemporaryPdf temporaryPdf(reportFolder / (task.job.jobName + ".pdf"));
    std::string failure = task.failure;
    std::error_code ec;
    if (failure.empty() && !fs::exists(temporaryPdf.path(), ec))
        failure = "program lualatex nie utworzył pliku PDF";
    else if (failure.empty() && !isCompletePdf(temporaryPdf.path()))
        failure = "program lualatex utworzył niepełny plik PDF";
    if (!failure.empty()) {
        recordFailedDocument(document, std::move(failure), task.job.jobName, task, reportFolder);
        return false;
    }
    placeDocument(document, temporaryPdf.path(), reportFolder);
    return true;
}

std::vector<bool> typesetDocuments(const std::vector<DocumentRequest>& requests,
                                   const fs::path& reportFolder) {
    std::vector<EngineTask> tasks;
    for (const DocumentRequest& request : requests)
        tasks.push_back({request.document.kind, request.document.title,
                         EngineJob{request.texDirectory, request.texDocument, reportFolder,
                                   temporaryJobName(), request.environment},
                         request.runs, reportFolder / request.logName});
    runEngineTasks(tasks);
    std::vector<bool> made;
    for (std::size_t i = 0; i < requests.size(); ++i)
        made.push_back(finishDocument(requests[i].document, tasks[i], reportFolder));
    return made;
}

void skipDocument(const ReportDocument& document, const std::string& reason, const fs::path& reportFolder,
                  int runs) {
    for (int run = 0; run < runs; ++run)
        typesettingProgress().end(document.kind);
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
    for (const std::string& jobName : previous) {
        if (removeIfPresent(reportFolder / (jobName + ".pdf")))
            reportOutcome().retired(jobName);
        removeIfPresent(reportFolder / (jobName + std::string(failedLogSuffix)));
    }
    std::string listed;
    for (const std::string& jobName : jobNames)
        listed += jobName + "\n";
    writeTextAtomic(list, listed);
}

namespace {

void removeMatching(const fs::path& reportFolder, const std::function<bool(const std::string&)>& matches) {
    std::error_code ec;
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
            return name.size() > job.size() && name.starts_with(job) &&
                   (name[job.size()] == '.' || name[job.size()] == '-');
        });
    });
}

std::string incompleteReportMessage(const ReportOutcome& outcome, const fs::path& reportFolder) {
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
    message +=
        "\nO dodanie pomiaru do bazy danych nie zapytano. Usuń przyczynę błędu i uruchom etap ponownie.";
    return message;
}

} // namespace sonavel
