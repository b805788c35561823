/*
 * Writes the laboratory profile for the report at report_path, loading it only once, with today's
 * issue date.
 */
#include "helpers/base_report_generator.h"
#include "helpers/lab_profile_tex.h"

namespace sonavel {

void BaseReportGenerator::write_lab_profile() {
    if (!lab_profile)
        lab_profile = loadLabProfileForReport(lab_profile_kind());
    writeLabProfileTex(*lab_profile, report_path, issueDateToday());
}

} // namespace sonavel
