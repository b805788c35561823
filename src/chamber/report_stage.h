#pragma once

#include "acoustics/dl_alpha.h"
#include "chamber/mapping_tables.h"
#include "core/report_pipeline.h"
#include "model/chamber_result_tables.h"
#include "workbook/workbook.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavel {

// The reverberation chamber kind of the report pipeline: the filled results workbook (and, for
// seating measured also occupied, its people twin "resultsSheetLudzie.xlsm" beside it) becomes the
// data tables of the absorption coefficient and the equivalent absorption area, up to eight report
// cards and the main report.
class ReverberationChamberReportGenerator : public BaseReportGenerator {
public:
    // Works on the process's own tables; the TeX folder is found beside the running executable.
    ReverberationChamberReportGenerator();
    ReverberationChamberReportGenerator(reverberation_chamber_mappings& tables, std::string latexFolder);

    void ask_for_input_files() override;
    void set_known_dict_values() override;
    void load_data_from_spreadsheets() override;
    void fix_formatting() override;
    void add_results_do_db() override;
    void build_data_tables_and_report_cards() override;
    void fill_missing_chapters() override;
    std::string lab_profile_kind() const override { return "chamber"; }

    // The result tables that the report flags ask for, from the chosen workbook and, in people
    // mode, from the people workbook.
    ReverbResults load_sample_results();
    // Writes the data table file of every table in `results`.
    void export_results_as_csv();

    std::string filename_csv; // the chosen results workbook (.xlsm)
    std::string filename_img; // the photograph of the sample
    std::optional<Workbook> book;
    std::optional<Workbook> people_book; // "resultsSheetLudzie.xlsm", opened in people mode
    std::optional<ReverbResults> results;

private:
    const Workbook& peopleBook();
    // The climate of the measurements with people, from the people workbook, into the details.
    void readPeopleClimate();
    // Whether the workbook computes the DLα categories of the edition the profile cites.
    void checkDlaEdition();
    bool flagSet(const std::string& key) const;
    bool alphaWanted() const;
    bool areaWanted() const;
    bool peopleMode() const;
    std::string peopleWorkbookPath() const;
    // Ends the stage when a value the report prints or the database step files holds a formula error
    // or, where a number belongs, no number (checkMappedCells); DLα only when the job reports it.
    void checkLoadedCells(std::initializer_list<const MappingTable*> tables) const;
    void setCard(const std::string& key, const std::string& value);
};

// The TeX folder of the chamber resource folder beside the running executable, ending in "/".
std::string reverberationChamberLatexFolder();

// The English twins of the workbook texts the English documents print.
const std::vector<EnglishTwin>& chamberEnglishTwins();

// The kind's report details: the shared ones, the English twins of the specimen's name and dimensions
// (DANE B19-B21), the laboratory's identification of the specimen (B42), the way of measuring (B68-B71,
// defaults from the laboratory profile) and the climate of the measurements with people (set by the
// program).
MappingTable reverberationChamberReportDetails();

// The edition whose DLα categories a standard designation names ("PN-EN 1793-1:2017-06" the 2012 scale,
// "PN-EN 1793-1:1999" the 1997 one); nothing when it names no year after "1793-1:".
std::optional<acoustics::DlaScale> dlaScaleOfStandard(std::string_view designation);

} // namespace sonavel
