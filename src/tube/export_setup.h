#pragma once

#include "core/lab_profile.h"
#include "model/mapping_table.h"
#include "model/tube_sample.h"
#include "workbook/workbook.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sonavel {

// What the tube's software wrote into the export's sheet "Project Setup" about the measurement: each
// tube's inner diameter and microphone spacing, and the static pressure. They are found by their labels
// in column A ("Microphone spacing Large [mm]", "Tube diameter Small [mm]", "Static pressure [kPa]"),
// whatever their row, with the value beside them in column B.
struct SetupValue {
    double value = 0; // mm, or kPa for the pressure
    std::string cell; // where the export holds it: "B4"

    bool operator==(const SetupValue&) const = default;
};

struct ExportSetup {
    std::map<std::string, SetupValue> diameter; // by the tube's size word: "Large", "Small"
    std::map<std::string, SetupValue> spacing;
    std::optional<SetupValue> pressure;
};

// An export without "Project Setup", or without the labels, gives nothing.
ExportSetup readExportSetup(const Workbook& exportBook);

// The tubes the samples were measured in: "Large", "Small", both for a combined sample.
std::set<std::string> tubesUsed(const std::vector<measurement>& samples);

// The lines of the comparison of the export's setup with the laboratory profile's tubes.
struct SetupCheck {
    std::vector<std::string> warnings; // the export and the profile disagree
    std::vector<std::string> notes;    // the export gives nothing to compare with
};
SetupCheck checkExportSetup(const ExportSetup& setup, const LabProfile& profile,
                            const std::set<std::string>& tubes, const std::string& exportPath);

// The report details of the setup as the export gives it: the documents print these rather than the
// profile's, which describe the tubes in general.
void setExportSetupDetails(MappingTable& details, const ExportSetup& setup);

// The details' entries of the setup, empty until setExportSetupDetails.
MappingTable exportSetupDetails();

} // namespace sonavel
