#pragma once

#include "core/lab_profile.h"
#include "model/mapping_table.h"
#include "workbook/workbook.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavel {

// What a report states besides the job data of the kinds' four tables: the per-job content that
// ISO/IEC 17025 asks of a report (receipt and condition of the items, deviations from the method, the
// binding language, the approver), English twins of workbook texts, and what the program learns while
// it works (the approver's function from the laboratory profile, the tube's setup from its export).
// The table is written like the others, from "latex/reportDetailsBase.tex" into "reportDetails.tex",
// which the main report and the cards read.
//
// Its workbook cells are optional: workbooks made before they existed keep working, each entry keeping
// its default without a word.

inline constexpr const char* reportDetailsTemplate = "latex/reportDetailsBase.tex";
inline constexpr const char* reportDetailsFile = "reportDetails.tex";

// The cells both kinds read from sheet "DANE".
MappingTable commonReportDetails();

// The text of an optional cell without TeX escaping; nothing when the workbook has no such sheet or the
// cell lies outside the sheet's used area. A formula error in the cell ends the stage, naming it.
std::optional<std::string> optionalCellText(const Workbook& book, const MappingEntry& entry);

// Fills the entries that have a cell, TeX-escaped; missing cells keep their defaults quietly.
void loadOptionalCells(const Workbook& book, MappingTable& table);

// The approver the job names (DANE B34, compared without surrounding blanks with the Polish and the English
// name of the profile's approvers of `kind`), or the first of them when the cell is empty or missing.
// A name that is not one of them ends the stage with an error naming the cell and the names allowed.
const LabApprover& chooseApprover(const LabProfile& profile, std::string_view kind, const Workbook& book);

// Puts the approver's names and functions into the details table.
void setApprover(MappingTable& details, const LabApprover& approver);

// The language version that is binding when the Polish and the English report share one number, from
// DANE B35: "polish" (empty or missing cell, "PL", "polski", ...) or "english" ("EN", "angielski", ...).
// Any other text ends the stage with an error naming the cell.
std::string bindingLanguage(const Workbook& book);

// An English text the English documents print, and the Polish text it translates. `onCards` when the
// English cards print it too.
struct EnglishTwin {
    std::string english;
    std::string polish;
    bool onCards = false;
};

// A warning line for each twin whose Polish text is there and English one is not, naming the English
// cell: the English report prints the Polish text there. Keys are looked up in `tables` in turn.
std::vector<std::string> missingEnglishWarnings(const std::vector<EnglishTwin>& twins,
                                                const std::vector<const MappingTable*>& tables,
                                                const std::string& workbookPath, bool englishReport,
                                                bool englishCards);

} // namespace sonavel
