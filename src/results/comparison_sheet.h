#pragma once

#include "core/lab_profile.h"
#include "platform/stage_end.h"
#include "results/result_row.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace sonavel::results {

// The most results one comparison sheet compares: its graph stays readable and its tables fit the page.
inline constexpr std::size_t sheetCapacity = 8;

struct SheetOptions {
    bool english = false;
    // The shifted reference curve of ISO 11654 of each chamber result with an αw.
    bool referenceCurves = false;
};

// A sheet that could not be made; the message names the cause and, after a failed engine run, the kept
// log. The file asked for is left as it was.
class SheetError : public StageError {
public:
    using StageError::StageError;
};

// The laboratory profile that the settings name (LAB_PROFILE, as for the reports), read for a sheet:
// no measurement kind's data are needed. What a person should know of it (the shipped example, a profile
// inside the installation) goes to `warnings`. Throws LabProfileError naming the file.
LabProfile sheetLabProfile(std::vector<std::string>& warnings);

// "comparisonSheet.tex" with the shared TeX parts: reports/comparisonSheet/latex beside the executable.
std::filesystem::path comparisonSheetTexFolder();

// The value axis of absorption curves: from zero, or from the tenth below the lowest value, to a tenth
// above the highest value and at least to 1.1.
std::pair<double, double> absorptionAxisRange(const std::vector<ResultRow>& rows);

// The data the sheet's document reads ("sheetData.tex"): 1 to sheetCapacity results.
std::string comparisonSheetData(const std::vector<ResultRow>& rows, const SheetOptions& options);

// Typesets the comparison sheet of the results (1 to sheetCapacity) with the laboratory profile's header
// into `pdf`, which is replaced only by a whole sheet. The engine works in a temporary folder; when it
// fails, its log is kept beside `pdf` as "<name>-błąd.txt". Throws SheetError, or FileError when a file
// cannot be written.
void writeComparisonSheet(const std::vector<ResultRow>& rows, const LabProfile& profile,
                          const SheetOptions& options, const std::filesystem::path& pdf,
                          const std::filesystem::path& texFolder = comparisonSheetTexFolder());

} // namespace sonavel::results
