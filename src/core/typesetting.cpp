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

void runEngineTasks(std::vector<EngineTask>& tasks) {
    using namespace std::chrono_literals;
    struct State {
        std::optional<EngineLog> log;
        std::optional<EngineRun> running;
        int started = 0;
        bool done = false;
    };
    TypesettingProgress& progress = typesettingProgress();
    std::vector<State> states(tasks.size());
    const std::size_t slots = oneRunPerDocument() ? 1 : std::max(1u, std::thread::hardware_concurrency());
    const auto runningTitles = [&] {
        std::string titles;
        for (std::size_t i = 0; i < tasks.size(); ++i)
            if (states[i].running)
                titles += (titles.empty() ? "" : ", ") + tasks[i].title;
        return titles;
    };
    auto lastRefresh = std::chrono::steady_clock::now();
    while (true) {
        std::size_t running = 0;
        for (const State& state : states)
            running += state.running ? 1 : 0;
        for (std::size_t i = 0; i < tasks.size() && running < slots; ++i) {
            State& state = states[i];
            if (state.done || state.running)
                continue;
            if (!state.log)
                state.log.emplace(tasks[i].logPath);
            ++state.started;
            state.running.emplace(tasks[i].job, *state.log);
            ++running;
            if (tasks[i].counted)
                progress.begin(tasks[i].kind, runningTitles());
            else
                progress.show(runningTitles());
        }
        if (running == 0)
            return;
        bool ended = false;
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            State& state = states[i];
            if (!state.running)
                continue;
            const std::optional<EngineOutcome> outcome = state.running->poll();
            if (!outcome)
                continue;
            state.running.reset();
            ended = true;
            EngineTask& task = tasks[i];
            if (outcome->failed())
                task.failure = runFailure(*outcome);
            // A run after a failed one would only repeat its error; its steps count as done.
            const int steps = task.failure.empty() ? 1 : task.runs - state.started + 1;
            for (int step = 0; task.counted && step < steps; ++step)
                progress.end(task.kind);
            state.done = state.started == task.runs || !task.failure.empty();
            if (state.done)
                state.log.reset();
        }
        if (ended)
            continue;
        std::this_thread::sleep_for(10ms);
        if (std::chrono::steady_clock::now() - lastRefresh >= 100ms) {
            progress.refresh();
            lastRefresh = std::chrono::steady_clock::now();
        }
    }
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

std::vector<bool> typesetDocuments(const std::vector<DocumentRequest>& requests,
                                   const fs::path& reportFolder) {
    std::vector<EngineTask> tasks;
    std::deque<TemporaryPdf> temporaryPdfs;
    for (const DocumentRequest& request : requests) {
        const std::string temporaryJob = temporaryJobName();
        tasks.push_back({request.document.kind, request.document.title,
                         EngineJob{request.texDirectory, request.texDocument, reportFolder, temporaryJob,
                                   request.environment},
                         request.runs, reportFolder / request.logName});
        temporaryPdfs.emplace_back(reportFolder / (temporaryJob + ".pdf"));
    }
    runEngineTasks(tasks);

    std::vector<bool> made;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const ReportDocument& document = requests[i].document;
        const fs::path& temporaryPdf = temporaryPdfs[i].path();
        std::string failure = tasks[i].failure;
        std::error_code ec;
        if (failure.empty() && !fs::exists(temporaryPdf, ec))
            failure = "program lualatex nie utworzył pliku PDF";
        else if (failure.empty() && !isCompletePdf(temporaryPdf))
            failure = "program lualatex utworzył niepełny plik PDF";
        made.push_back(failure.empty());
        if (made.back())
            placeDocument(document, temporaryPdf, reportFolder);
        else
            recordFailedDocument(document, std::move(failure), tasks[i].job.jobName, tasks[i], reportFolder);
    }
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

void removeTemporaryJobFiles(const fs::path& reportFolder) {
    std::error_code ec;
    for (fs::directory_iterator it(reportFolder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with(temporaryJobPrefix))
            removeIfPresent(it->path());
    if (ec)
        throw FileError("nie można odczytać zawartości folderu " + reportFolder.string() + ": " +
                        ec.message());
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
