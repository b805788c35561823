#pragma once

#include "model/mapping_table.h"
#include "workbook/workbook.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The independent check of a chamber job: every result the report reads from the results workbook
// (and the people workbook) is recomputed from the measurement files that stage 1 left beside it
// (pusta.txt, probka.txt, dane.txt and their "Ludzie" twins) and the workbook's sample area, and
// compared with the workbook's value.
namespace sonavel::reverb_chamber {

// What the report reads, by the report flags.
struct CheckScope {
    bool alpha = false;  // the absorption coefficient cards
    bool area = false;   // the absorption area cards
    bool dla = false;    // the DLα rating
    bool people = false; // seating measured occupied: the people workbook's band tables as well
};

CheckScope checkScopeOf(const MappingTable& reportConfig);

struct Disagreement {
    std::string file; // the workbook's file name
    std::string sheet;
    std::string cell;
    std::string quantity;
    std::string workbookValue;
    std::string recomputedValue;
};

struct CheckOutcome {
    std::size_t compared = 0;
    std::vector<Disagreement> disagreements;
    // One line per check that could not run (missing or unreadable files, no sample area).
    std::vector<std::string> skipped;
};

// Checks the job of the chosen workbook `book` (read from `workbookPath`). The static pressure and
// the chamber volume come from the workbook's cells that the input map in `templateFolder` names
// (101.325 kPa and the laboratory's 180.4 m³ without them); the DLα categories follow the
// workbook's edition setting (DLa J29). Never throws for a problem of the job's files: it becomes a skipped
// line.
CheckOutcome checkChamberJob(const std::filesystem::path& workbookPath, const Workbook& book,
                             const CheckScope& scope, const std::filesystem::path& templateFolder);

// The chamber volume the report prints (the laboratory profile's) against the one the workbook's
// formulas use (the cell the input map in `templateFolder` names): a warning line when they differ
// by more than 0.05 m³; nothing when they agree or the workbook holds no volume.
std::optional<std::string> volumeMismatch(const std::filesystem::path& workbookPath, const Workbook& book,
                                          const std::filesystem::path& templateFolder, double reportedVolume);

// The console lines: one warning per disagreement, each skipped check, and the summary.
std::vector<std::string> checkLines(const CheckOutcome& outcome);

// The text of the message box that summarises the disagreements.
std::string disagreementSummary(const CheckOutcome& outcome);

} // namespace sonavel::reverb_chamber

namespace sonavel {

// Stage 2's check of the chamber results that the report is about to print: each one the report
// flags ask for is recomputed from the measurement files beside the workbook (reverb_chamber's
// checkChamberJob, with the templates' input maps of the resource folder's excel/). Prints one
// warning line per disagreement and a summary line, or one line saying why the check was skipped;
// with windows, a message box summarises the disagreements. The stage goes on whatever it finds:
// whether the report leaves the laboratory is the operator's decision. With `reportedVolume` (the
// chamber volume the report prints) the workbook's volume is checked against it as well.
void check_results_against_measurements(const std::string& workbookPath, const Workbook& book,
                                        const MappingTable& reportConfig,
                                        std::optional<double> reportedVolume = std::nullopt);

} // namespace sonavel
