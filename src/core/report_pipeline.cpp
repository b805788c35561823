/*
 * Drives one report stage from start to finish. main runs a fixed order of steps: it loads the lab
 * profile and changes folder; opens the progress window and outcome record and takes the job lock;
 * writes the settings files and copies the dictionaries; typesets the cards and main reports; then
 * cleans up and offers the database step. Report cards begun by typeset_report_cards run on the
 * engine queue while each main report's draft first run goes on. typesetMainReports waits for the
 * cards and skips the main reports when any card failed. Warnings gathered through warn are shown
 * to the operator together in build_config_file.
 */
#include "core/report_pipeline.h"

#include "core/document_names.h"
#include "core/engine_queue.h"
#include "core/lab_equipment.h"
#include "core/lab_profile_tex.h"
#include "core/loaders_and_exporters.h"
#include "core/typesetting.h"
#include "platform/dialogs.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/job_lock.h"
#include "platform/log.h"
#include "platform/os_version.h"
#include "platform/stage_end.h"

#include <algorithm>
#include <array>

namespace sonavel {
namespace fs = std::filesystem;

namespace {

// A template, so one body serves both the const and non-const tableValue. A missing key throws
// StageError naming the table and key, instead of adding an entry.
template <class Table> auto& valueIn(Table& table, const std::string& tableName, const std::string& key) {
    const auto entry = table.find(key);
    if (entry == table.end())
        throw StageError("tabela " + tableName + " nie ma wpisu " + key);
    return entry->second.value;
}

void notImplemented() {
    throw StageError("Should have implemented this");
}

// Uses the error_code overloads. Iteration stops at the first error, and an error from opening or
// advancing is thrown as FileError. The list is a snapshot, so callers may delete files while
// looping over it.
std::vector<fs::directory_entry> folderEntries(const fs::path& folder) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    if (ec)
        throw FileError("nie można odczytać zawartości folderu " + folder.string() + ": " + ec.message());
    return entries;
}

// A file that does not exist is not an error for std::filesystem::remove. Only a real failure
// throws.
void removeFile(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec)
        throw FileError("nie można usunąć pliku " + path.string() + ": " + ec.message());
}

// The engine's by-products; a name ending in the same letters in capitals is not one of them.
bool isByProduct(const std::string& name) {
    // ends_with is case-sensitive, so "A.LOG" is kept.
    static constexpr std::array<std::string_view, 4> suffixes{".aux", ".log", ".out", ".toc"};
    return std::any_of(suffixes.begin(), suffixes.end(),
                       [&](std::string_view s) { return name.ends_with(s); });
}

// Closes the progress window however the steps end.
class ProgressSession {
public:
    // The destructor swallows errors, because a throw during stack unwinding would end the
    // program.
    ProgressSession() { typesettingProgress().start(); }
    ~ProgressSession() {
        try {
            typesettingProgress().finish();
        } catch (...) {
            // The stage already ends with its own outcome; a window that would not close changes nothing.
        }
    }
    ProgressSession(const ProgressSession&) = delete;
    ProgressSession& operator=(const ProgressSession&) = delete;
};

} // namespace

std::string& tableValue(MappingTable& table, const std::string& tableName, const std::string& key) {
    return valueIn(table, tableName, key);
}

const std::string& tableValue(const MappingTable& table, const std::string& tableName,
                              const std::string& key) {
    return valueIn(table, tableName, key);
}

// Example: "report.xlsx" has an empty parent path, so the result is ".".
std::string folderOf(const std::string& file) {
    const std::string folder = fs::path(file).parent_path().string();
    return folder.empty() ? "." : folder;
}

// The trailing slash matters: other code appends file names directly, as in report_path +
// "definitions.tex". create_directories succeeds when the folder already exists.
std::string prepareReportFolder(const std::string& jobFolder) {
    const std::string report = jobFolder + "/raport/";
    if (report.find("\u2014") != std::string::npos) {
        logLine("Sorry, w ścieżce znajduje się znak \"\u2014\" - nie umiem sobie z nim poradzić :(");
        logLine("Proszę zmień lokalizację plików");
        throw StageEnded{};
    }
    std::error_code error;
    fs::create_directories(report, error);
    if (error)
        throw StageError("nie można utworzyć folderu raportu " + report + ": " + error.message());
    return report;
}

// An empty result means the dialog was cancelled. The stage then ends through StageEnded rather
// than as an error.
std::string chooseFile(const std::string& label, const std::string& pattern, const std::string& startFolder) {
    std::string chosen = dialogs().openFile(FileRequest{{label, pattern}, "", startFolder});
    if (chosen.empty()) {
        logLine("Nie wybrano pliku, kończę pracę");
        throw StageEnded{};
    }
    return chosen;
}

BaseReportGenerator::BaseReportGenerator(MappingTable& definitionsConfig, MappingTable& reportConfig,
                                         MappingTable& reportCardConfig, MappingTable& dbConfig)
    : definitionsConfig(definitionsConfig), reportConfig(reportConfig), reportCardConfig(reportCardConfig),
      dbConfig(dbConfig) {}

void BaseReportGenerator::ask_for_input_files() {
    notImplemented();
}
void BaseReportGenerator::set_known_dict_values() {
    notImplemented();
}
void BaseReportGenerator::load_data_from_spreadsheets() {
    notImplemented();
}
void BaseReportGenerator::fix_formatting() {
    notImplemented();
}
void BaseReportGenerator::add_results_do_db() {
    notImplemented();
}
void BaseReportGenerator::build_data_tables_and_report_cards() {
    notImplemented();
}
void BaseReportGenerator::fill_missing_chapters() {
    notImplemented();
}

// wersjaAngielska is set after write_lab_profile, and the warning window comes last, so warnings
// from the lab profile and calibration checks are included. Warnings raised in later steps are
// only logged and kept.
void BaseReportGenerator::build_config_file() {
    saveDictToFile("latex/definitionsBase.tex", report_path + "definitions.tex", definitionsConfig);
    saveDictToFile("latex/reportConfigBase.tex", report_path + "reportConfig.tex", reportConfig);
    write_lab_profile();
    // The Polish report says which version binds only when there is an English one.
    tableValue(reportDetails, "reportDetails", "wersjaAngielska") =
        tableValue(reportConfig, "reportConfig", "raportEN").empty() ? "" : "1";
    saveDictToFile(reportDetailsTemplate, report_path + reportDetailsFile, reportDetails);
    // Everything the operator should know of before the documents are made, in one window.
    if (!report_warnings.empty()) {
        std::string text;
        for (const std::string& line : report_warnings)
            text += (text.empty() ? "" : "\n\n") + line.substr(line.find(' ') + 1);
        dialogs().showWarning("Uwagi do sprawozdania", text);
    }
}

void BaseReportGenerator::write_lab_profile() {
    // main has already loaded the profile; this load is only for callers that did not.
    if (!lab_profile)
        lab_profile = loadLabProfileForReport(lab_profile_kind());
    std::optional<DateTime> measured;
    // A date that does not parse gives a warning and leaves measured empty. writeLabProfileTex
    // then gets no date, and calibrations are not checked.
    if (const auto date = definitionsConfig.find("dataPomiaru"); date != definitionsConfig.end()) {
        measured = parseDateText(date->second.value);
        if (!measured)
            warn(
                "Uwaga: data pomiaru \"" + date->second.value + "\" (arkusz \"" + date->second.sheet +
                "\", komórka " +
                cellName(static_cast<std::size_t>(date->second.row),
                         static_cast<std::size_t>(date->second.column)) +
                ") nie jest datą: wykaz wyposażenia podaje wszystkie urządzenia z profilu laboratorium z ich "
                "ostatnim wzorcowaniem, a ważności wzorcowań nie sprawdzono");
    }
    // Calibration validity is checked only when there is a date and a profile kind.
    if (measured && !lab_profile_kind().empty())
        for (const std::string& warning : calibrationWarnings(*lab_profile, lab_profile_kind(), *measured))
            warn(warning);
    writeLabProfileTex(*lab_profile, report_path, issueDateToday(), measured);
}

// Order matters here. The cells are loaded first, then the approver's profile names overwrite the
// raw name, and then the binding language is replaced by its checked value. With an empty kind,
// the escaped workbook text stays as the approver.
void BaseReportGenerator::load_report_details(const Workbook& book) {
    loadOptionalCells(book, reportDetails);
    if (!lab_profile)
        lab_profile = loadLabProfileForReport(lab_profile_kind());
    if (!lab_profile_kind().empty())
        setApprover(reportDetails, chooseApprover(*lab_profile, lab_profile_kind(), book));
    tableValue(reportDetails, "reportDetails", "wersjaWiazaca") = bindingLanguage(book);
}

// Each warning is logged at once and kept for the window in build_config_file.
void BaseReportGenerator::warn(const std::string& line) {
    logLine(line);
    report_warnings.push_back(line);
}

void BaseReportGenerator::warn_about_english(const std::vector<EnglishTwin>& twins,
                                             const std::string& workbookPath, bool englishCards) {
    const bool englishReport = !tableValue(reportConfig, "reportConfig", "raportEN").empty();
    // definitionsConfig is searched before reportDetails, so a key present in both is judged by
    // definitionsConfig.
    for (const std::string& warning : missingEnglishWarnings(twins, {&definitionsConfig, &reportDetails},
                                                             workbookPath, englishReport, englishCards))
        warn(warning);
}

// An existing reportDictionary.tex means the whole copy is skipped, so both copies already in the
// report folder are left as they are.
void BaseReportGenerator::make_local_dict_copy() {
    if (fs::exists(report_path + "reportDictionary.tex"))
        return;
    // reportDictionary.tex marks the copy as made, so it is written last: a copy that failed halfway
    // is made again on the next run.
    copyFileReplacing("latex/reportCardDictionaryBase.tex", report_path + "reportCardDictionary.tex");
    copyFileReplacing("latex/reportDictionaryBase.tex", report_path + "reportDictionary.tex");
}

// windowsMajorVersion is empty where no version is known, and then nothing is copied. Below 7, the
// cards must be finished first because copyReportCards reads their PDFs.
void BaseReportGenerator::copy_report_cards_to_workdir() {
    const std::optional<int> windows = windowsMajorVersion();
    // The copy needs the cards made; elsewhere they are made beside the main report's first run.
    if (windows && *windows < 7)
        finish_report_cards();
    pdfs = copyReportCards(report_path, path2latexFiles, windows);
}

// Emplacing constructs ReportCardRuns, which starts the card runs on the engine queue at once.
void BaseReportGenerator::typeset_report_cards(std::vector<ReportCardJob> cards) {
    report_cards_.emplace(std::move(cards), report_path, path2latexFiles);
}

// Does nothing when no cards were started.
void BaseReportGenerator::finish_report_cards() {
    if (report_cards_)
        report_cards_->finish();
}

// With cards and more than one run per document, each report gets a draft first run queued now
// (one engine pass with SONAVEL_DRAFT_CARDS=1) and a second run after the cards. Otherwise, one
// task typesets twice once the cards are done.
void BaseReportGenerator::typesetMainReports(const std::vector<MainReport>& reports) {
    const fs::path folder(report_path);
    std::vector<EngineTask> tasks;
    std::vector<EngineQueue::Id> firstRuns;
    for (const MainReport& report : reports) {
        tasks.push_back(
            {DocumentKind::MainReport, report.document.title,
             EngineJob{path2latexFiles, "mainReport.tex", folder, temporaryJobName(), report.environment}, 1,
             folder / report.logName});
        // The first run writes the contents and the page references that the second resolves; the cards'
        // pages have a fixed place and size, so it needs the cards only as empty boxes and goes on while
        // they are being made.
        if (report_cards_ && !oneRunPerDocument()) {
            // The draft is a copy, so the second run's task does not carry the draft variable.
            EngineTask draft = tasks.back();
            draft.job.environment.push_back("SONAVEL_DRAFT_CARDS=1");
            firstRuns.push_back(engineQueue().add(draft));
        }
    }
    finish_report_cards();
    // The main report shows the cards of this run: with one of them missing it would be a mix.
    if (const std::vector<std::string> failed = reportOutcome().failedCards(); !failed.empty()) {
        std::vector<std::string> jobs;
        for (const EngineQueue::Id id : firstRuns) {
            engineQueue().cancel(id);
            jobs.push_back(engineQueue().task(id).job.jobName);
        }
        removeTemporaryJobFiles(folder, jobs);
        std::string cards;
        for (const std::string& title : failed)
            cards += (cards.empty() ? "" : ", ") + title;
        for (std::size_t i = 0; i < reports.size(); ++i)
            skipDocument(reports[i].document,
                         "nie został złożony, bo nie udało się złożyć kart, które zawiera: " + cards,
                         report_path, firstRuns.empty() ? 2 : 1);
        return;
    }
    // Each draft's outcome is needed before its second run is queued.
    engineQueue().wait(firstRuns);
    std::vector<EngineQueue::Id> ids;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        if (firstRuns.empty()) {
            tasks[i].runs = 2;
        } else {
            // A failed draft skips the second run. Its progress step ends here, and finishDocument
            // reports the failure from tasks[i].failure.
            tasks[i].failure = engineQueue().task(firstRuns[i]).failure;
            tasks[i].keepLog = true;
            if (!tasks[i].failure.empty()) {
                typesettingProgress().end(DocumentKind::MainReport);
                continue;
            }
            // The first run's PDF has empty boxes for the cards: only the second run's may be placed.
            std::error_code ignored;
            // The error is ignored because a failed or cancelled draft may have left no PDF.
            fs::remove(folder / (tasks[i].job.jobName + ".pdf"), ignored);
        }
        ids.push_back(engineQueue().add(tasks[i]));
    }
    engineQueue().wait(ids);
    // id advances only for tasks that had a second run queued. Example: if draft 0 failed and
    // draft 1 succeeded, ids holds one entry, and task 1 reads ids[0].
    for (std::size_t i = 0, id = 0; i < tasks.size(); ++i) {
        if (tasks[i].failure.empty())
            tasks[i].failure = engineQueue().task(ids[id++]).failure;
        finishDocument(reports[i].document, tasks[i], folder);
    }
}

void BaseReportGenerator::build_main_report() {
    logLine("Generowanie części tekstowej rarpotu - PL");
    // Example: a report_path of "/jobs/K1/raport/" gives the job name "K1".
    const std::string jobName = mainReportJobName(report_path);
    plainLine(jobName);
    std::vector<MainReport> reports{
        {{DocumentKind::MainReport, mainReportTitle(false), documentJobName(jobName, report_path)},
         "latexOut.log",
         {}}};
    std::string englishSettings;
    if (!tableValue(reportConfig, "reportConfig", "raportEN").empty()) {
        logLine("Generowanie części tekstowej rarpotu - EN");
        // From here on, reportConfig stays English in memory. The Polish report reads the
        // reportConfig.tex that build_config_file wrote earlier.
        tableValue(reportConfig, "reportConfig", "reportLang") = "english";
        // The English report reads a settings file of its own, so that both languages are typeset side
        // by side; afterwards it is reportConfig.tex, as an English pass leaves it.
        englishSettings = temporaryJobName() + "-reportConfig.tex";
        saveDictToFile("latex/reportConfigBase.tex", report_path + englishSettings, reportConfig);
        reports.push_back(
            {{DocumentKind::MainReport, mainReportTitle(true), documentJobName(jobName + "EN", report_path)},
             "latexOutEN.log",
             {"SONAVEL_REPORT_CONFIG=" + englishSettings}});
    }
    typesetMainReports(reports);
    if (!englishSettings.empty()) {
        std::error_code ec;
        // Replaces the Polish settings file with the English one, leaving reportConfig.tex as an
        // English pass would.
        fs::rename(report_path + englishSettings, report_path + "reportConfig.tex", ec);
        if (ec)
            throw FileError("nie można zapisać pliku " + report_path + "reportConfig.tex: " + ec.message());
    }
    if (reportOutcome().failures().empty())
        logLine("Koniec generowania raportów");
    else
        logLine("Składanie raportów zakończone z błędami");
}

// Deletes the engine by-products in the report folder, skipping folders, and the card PDFs that
// copyReportCards placed in the LaTeX folder.
void BaseReportGenerator::clean_up() {
    logLine("Sprzątam :)");
    for (const fs::directory_entry& entry : folderEntries(report_path)) {
        std::error_code ec;
        if (!entry.is_directory(ec) && isByProduct(entry.path().filename().string()))
            removeFile(entry.path());
    }
    for (const std::string& name : pdfs)
        removeFile(fs::path(path2latexFiles) / name);
}

void BaseReportGenerator::ask_results_to_db() {
    logLine("Wyświetlam okno - dodaj wyniki do bazy danych");
    if (dialogs().askYesNo("Dodaj do bazy danych", "Czy chcesz dodać wpis do bazy danych?"))
        add_results_do_db();
    logLine("Koniec");
}

void BaseReportGenerator::main(const std::string& path) {
    // Before the working folder changes (a relative LAB_PROFILE counts from where the stage started)
    // and before any dialog: a report that cannot name its laboratory is not begun.
    lab_profile = loadLabProfileForReport(lab_profile_kind());
    if (!path.empty()) {
        std::error_code ec;
        fs::current_path(path, ec);
        if (ec)
            throw StageError("nie można przejść do folderu " + path + ": " + ec.message());
    }
    ProgressSession progress;
    reportOutcome().start();
    ask_for_input_files();
    // Held to the end of the stage, the database step included; released however the steps end.
    const JobLock jobLock(jobFolderOf(report_path));
    removeTemporaryJobFiles(report_path);
    load_data_from_spreadsheets();
    fix_formatting();
    set_known_dict_values();
    build_config_file();
    make_local_dict_copy();
    // Plans two runs per main report: 2 for Polish only, 4 with English.
    typesettingProgress().plan(DocumentKind::MainReport,
                               tableValue(reportConfig, "reportConfig", "raportEN").empty() ? 2 : 4);
    build_data_tables_and_report_cards();
    fill_missing_chapters();
    copy_report_cards_to_workdir();
    build_main_report();
    // Closes the window before cleaning up. ProgressSession calls finish again when it goes out of
    // scope.
    typesettingProgress().finish();
    clean_up();
    // Runs after clean_up and before ask_results_to_db, so an incomplete report never reaches the
    // database question.
    if (!reportOutcome().failures().empty())
        throw StageError(incompleteReportMessage(reportOutcome(), report_path));
    ask_results_to_db();
}

// Both main reports' names are retired even when no English report is made. The card count is
// planned so that progress can cover every card.
void BaseReportGenerator::announce_report_cards(const std::vector<std::string>& cards) {
    const std::string mainReport = mainReportJobName(report_path);
    std::vector<std::string> documents{documentJobName(mainReport, report_path),
                                       documentJobName(mainReport + "EN", report_path)};
    for (const std::string& card : cards)
        documents.push_back(documentJobName(card, report_path));
    retirePreviousDocuments(report_path, documents);
    typesettingProgress().plan(DocumentKind::ReportCard, static_cast<int>(cards.size()));
}

std::string mainReportJobName(const std::string& report_path) {
    // An absolute path that ends in a separator has an empty filename, so the parent step strips
    // it. The job name is then the folder above the report folder.
    fs::path folder = fs::absolute(report_path).lexically_normal();
    if (!folder.has_filename())
        folder = folder.parent_path();
    return folder.parent_path().filename().string();
}

std::vector<std::string> copyReportCards(const fs::path& reportFolder, const fs::path& texFolder,
                                         std::optional<int> windowsMajorVersion) {
    std::vector<std::string> names;
    // Returns an empty list unless the major version is known and below 7. clean_up deletes
    // exactly the returned names.
    if (!windowsMajorVersion || *windowsMajorVersion >= 7)
        return names;
    for (const fs::directory_entry& entry : folderEntries(reportFolder)) {
        std::error_code ec;
        const std::string name = entry.path().filename().string();
        // Takes every regular file whose name contains ".pdf" anywhere, in sorted order.
        if (entry.is_regular_file(ec) && name.find(".pdf") != std::string::npos)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        copyFileReplacing(reportFolder / name, texFolder / name);
    return names;
}

} // namespace sonavel
