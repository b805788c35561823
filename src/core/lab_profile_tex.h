#pragma once

#include "core/lab_profile.h"
#include "workbook/dates.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sonavel {

// The day a report is issued: the day its stage runs (the local calendar), or the day of
// SOURCE_DATE_EPOCH when that is set, so that a rebuilt report can carry the same date.
struct IssueDate {
    int year = 0;
    int month = 0;
    int day = 0;

    bool operator==(const IssueDate&) const = default;
};
IssueDate issueDateToday();

inline constexpr const char* labProfileTexName = "labProfile.tex";
inline constexpr const char* labImageFolder = "lab";

// "labProfile.tex": the profile as the macros of sonavelLab.sty (\labName, \labDevice, ...) with the
// date of issue; the logo and the mark by the names writeLabProfileTex gives their copies. The
// instruments are those in service on the day of the measurement, each with the calibration that held
// then (all of them, with their last calibration, when the day is not known).
std::string labProfileTex(const LabProfile& profile, const IssueDate& issued,
                          const std::optional<DateTime>& measured = std::nullopt);

// Writes "labProfile.tex" into the report folder and copies the logo and the accreditation mark into its
// "lab" folder as "logo" and "mark" with their own extension, so that the report folder keeps the
// laboratory data its reports were made with.
void writeLabProfileTex(const LabProfile& profile, const std::filesystem::path& reportFolder,
                        const IssueDate& issued, const std::optional<DateTime>& measured = std::nullopt);

// A text of the profile as TeX that prints it exactly as the laboratory wrote it: TeX's special
// characters as themselves, a line break as "\\", Greek letters and mathematical signs that the text font
// lacks as mathematics.
std::string labText(std::string_view text);

} // namespace sonavel
