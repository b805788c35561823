#pragma once

#include "core/lab_profile.h"
#include "core/report_card.h"
#include "core/report_details.h"
#include "core/typesetting.h"
#include "model/mapping_table.h"
#include "workbook/workbook.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sonavel {

// The fixed order of the report steps shared by both measurement kinds. A kind derives from it,
// hands it its four tables (the kind's own tables, never copies) and supplies the seven kind steps.
//
// The stage's hidden main window belongs to the dialog layer: the stage process creates it before
// `main` runs and every dialog asked for through dialogs() belongs to it, so the generator holds no
// window of its own.
class BaseReportGenerator {
public:
    BaseReportGenerator(MappingTable& definitionsConfig, MappingTable& reportConfig,
                        MappingTable& reportCardConfig, MappingTable& dbConfig);
    virtual ~BaseReportGenerator() = default;
    BaseReportGenerator(const BaseReportGenerator&) = delete;
    BaseReportGenerator& operator=(const BaseReportGenerator&) = delete;

    // The kind's steps; in this class each fails with "Should have implemented this".
    virtual void ask_for_input_files();
    virtual void set_known_dict_values();
    virtual void load_data_from_spreadsheets();
    virtual void fix_formatting();
    virtual void add_results_do_db();
    virtual void build_data_tables_and_report_cards();
    virtual void fill_missing_chapters();

    // The shared steps.
    virtual void build_config_file();
    virtual void make_local_dict_copy();
    virtual void copy_report_cards_to_workdir();
    virtual void build_main_report();
    virtual void clean_up();
    virtual void ask_results_to_db();

    // Waits until the cards that typeset_report_cards started are made (or have failed).
    void finish_report_cards();

    // Runs the twelve steps in order, in `path` when it is not empty text. Once the kind has chosen
    // its files, the job folder is locked for the rest of the stage (another stage on the same job
    // ends at once with an error report). A report whose documents did not all come out ends,
    // after the clean-up, with an error report listing them instead of the database question.
    void main(const std::string& path = "");

    // What the laboratory profile must hold for this kind's reports: "tube", "chamber", or nothing
    // beyond the laboratory itself.
    virtual std::string lab_profile_kind() const { return {}; }
    // Reads the laboratory profile (once) and writes it into the report folder for the documents, with
    // the instruments as they stood on the day of the measurement; warns of calibrations that did not
    // hold that day.
    void write_lab_profile();

    std::string path2latexFiles;   // the kind's TeX folder, absolute; the engine's working directory
    std::string report_path;       // the report folder, ending with "/"
    std::vector<std::string> pdfs; // report cards copied into the TeX folder, removed by clean_up

    MappingTable& definitionsConfig;
    MappingTable& reportConfig;
    MappingTable& reportCardConfig;
    MappingTable& dbConfig;

    std::optional<LabProfile> lab_profile; // read when the stage starts, before any dialog

    // The report's details beyond the four tables (see report_details.h): the shared entries, to which a
    // kind adds its own.
    MappingTable reportDetails = commonReportDetails();
    // The warning lines of this run that the operator must read, in order.
    std::vector<std::string> report_warnings;

protected:
    // Fills the details' optional cells from the results workbook, chooses the approver and reads the
    // binding language version.
    void load_report_details(const Workbook& book);
    // Prints a warning line and keeps it for the window that lists them before anything is typeset.
    void warn(const std::string& line);
    // Warns of the English twins the English documents of this job would lack.
    void warn_about_english(const std::vector<EnglishTwin>& twins, const std::string& workbookPath,
                            bool englishCards);

    // Starts typesetting the job's cards (ReportCardRuns); the main report's first runs go on beside them.
    void typeset_report_cards(std::vector<ReportCardJob> cards);

    // Called by the kind before it typesets its first card, with the job names of every card it is
    // about to make (none: an empty list). Removes the previous run's documents from the report
    // folder, both main reports and these cards among them (retirePreviousDocuments), so that a run
    // that is killed halfway never leaves new cards beside an old main report, and tells the
    // operator's progress window how many cards follow.
    void announce_report_cards(const std::vector<std::string>& cards);

private:
    // The main report in one language: its document and the environment of its runs.
    struct MainReport {
        ReportDocument document;
        std::string logName;
        std::vector<std::string> environment;
    };
    // Typesets the main reports, the first run of each beside the cards when they are still being made;
    // none when a card of this run failed (they are recorded as not made).
    void typesetMainReports(const std::vector<MainReport>& reports);

    std::optional<ReportCardRuns> report_cards_;
};

// The text of `key` in `table`; a table without that entry is an error naming both.
std::string& tableValue(MappingTable& table, const std::string& tableName, const std::string& key);
const std::string& tableValue(const MappingTable& table, const std::string& tableName,
                              const std::string& key);

// Asks for one input file; when none is chosen the stage ends after "Nie wybrano pliku, kończę pracę".
std::string chooseFile(const std::string& label, const std::string& pattern, const std::string& startFolder);

// The folder of a chosen file, "." for a bare name.
std::string folderOf(const std::string& file);

// Creates the report folder "raport/" of the job folder and returns its path ending with "/". A path
// with an em dash ends the stage after two log lines: the engine cannot work there.
std::string prepareReportFolder(const std::string& jobFolder);

// The job name of the main report: the name of the folder that holds the report folder.
std::string mainReportJobName(const std::string& report_path);

// Copies every file of the report folder whose name contains ".pdf" into the TeX folder when the
// system reports a Windows major version below 7. Elsewhere, systems without a Windows version
// included, nothing is copied: the documents find the cards in the report folder themselves.
// Returns the names copied, sorted.
std::vector<std::string> copyReportCards(const std::filesystem::path& reportFolder,
                                         const std::filesystem::path& texFolder,
                                         std::optional<int> windowsMajorVersion);

} // namespace sonavel
