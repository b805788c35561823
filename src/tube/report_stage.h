#pragma once

#include "core/report_card.h"
#include "core/report_pipeline.h"
#include "model/tube_sample.h"
#include "tube/mapping_tables.h"
#include "tube/sample_conditions.h"
#include "tube/sample_details.h"
#include "workbook/workbook.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavel {

// The impedance tube kind of the report pipeline: a results workbook (.xlsm, sheet "DANE") and a
// tube export (.xls) with several samples side by side become one data table, report cards and
// a block in the card and photo chapters per sample.
class ImpedanceTubeReportGenerator : public BaseReportGenerator {
public:
    // Works on the process's own tables; the TeX folder is found beside the running executable.
    ImpedanceTubeReportGenerator();
    ImpedanceTubeReportGenerator(ImpedanceTubeMappings& tables, std::string latexFolder);

    void ask_for_input_files() override;
    void set_known_dict_values() override;
    void load_data_from_spreadsheets() override;
    void fix_formatting() override;
    void add_results_do_db() override;
    void build_data_tables_and_report_cards() override;
    void fill_missing_chapters() override;
    std::string lab_profile_kind() const override { return "tube"; }

    // The samples of `book_data` (see loadSampleResults).
    std::vector<measurement> load_sample_results(bool skip_photos = false);

    void buildReportCardChapter();
    void buildImageChapter();

    std::string filename_csv;      // the results workbook (.xlsm)
    std::string filename_csv_data; // the tube export (.xls)
    std::optional<Workbook> book_main;
    std::optional<Workbook> book_data;
    std::optional<Workbook> book; // the results workbook as opened by the database step
    std::optional<std::vector<measurement>> results;
    // What the results workbook's sample table says of each sample, by basename.
    std::map<std::string, SampleDetails> sample_details;

private:
    // Compares the export's tube setup with the laboratory profile and keeps what the export gives.
    void checkTubeSetup();
    SampleConditions cardConditions(const measurement& sample, int number, bool english,
                                    std::vector<ReportCardJob>* cards);
};

// Sets the card settings of one sample's Polish or English card in `card` (the kind's reportCardConfig
// or a copy of it).
void applyCardSettings(MappingTable& card, const measurement& sample, bool english);

// What a sample's card shows besides the kind's card settings: its number among the job's results sheets,
// the laboratory's identification of the item, the air gap behind it and the bands whose coefficient
// was measured below zero. Added to `card`, a copy of the settings.
void addCardDetails(MappingTable& card, int number, const measurement& sample, const SampleDetails& details);

// The English twins of the workbook texts the English main report prints.
const std::vector<EnglishTwin>& tubeEnglishTwins();

// The kind's report details: the shared ones, the description's English twin (DANE B8) and the tubes'
// setup from the export (set by the program).
MappingTable impedanceTubeReportDetails();

// The TeX folder of the impedance tube resource folder beside the running executable, ending in "/".
std::string impedanceTubeLatexFolder();

// One line per band: frequency, absorption and, with impedance data, its real and imaginary part,
// separated by single blanks; no header line.
std::string reportCardDataTable(const measurement& sample);

// The job name of a sample's card: "reportCard" + basename + "PL" or "EN".
std::string reportCardJobName(const measurement& sample, bool english);

// The card chapter: the template once per card, "karta" + any one character but a line feed +
// "pdf" replaced by the card's file name (shortened to `jobNameLimit` bytes as the card itself is,
// see documentJobName) in its literal TeX form, each block followed by an empty line.
std::string reportCardChapter(std::string_view cardTemplate, const std::vector<measurement>& samples,
                              bool polish, bool english, std::size_t jobNameLimit);

// The photo chapter: the template per sample with its photo, number, Polish name and thickness,
// the photos standing in pairs. The operator's texts go in in their literal TeX form (texLiteral),
// and an inserted text is never searched for the placeholders that follow.
std::string imageChapter(std::string_view figureTemplate, const std::vector<measurement>& samples);

// The temperature as shown on a card: its first two characters.
std::string cardTemperature(std::string_view value);

// The relative humidity read as a fraction, as a whole percentage; nothing when it is no number.
std::optional<std::string> humidityPercent(std::string_view value);

} // namespace sonavel
