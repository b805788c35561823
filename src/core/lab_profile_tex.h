#pragma once

#include "core/lab_profile.h"

#include <filesystem>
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
// date of issue; the logo and the mark by the names writeLabProfileTex gives their copies.
std::string labProfileTex(const LabProfile& profile, const IssueDate& issued);

// Writes "labProfile.tex" into the report folder and copies the logo and the accreditation mark into its
// "lab" folder as "logo" and "mark" with their own extension, so that the report folder keeps the
// laboratory data its reports were made with.
void writeLabProfileTex(const LabProfile& profile, const std::filesystem::path& reportFolder,
                        const IssueDate& issued);

} // namespace sonavel
