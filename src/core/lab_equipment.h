#pragma once

#include "core/lab_profile.h"
#include "workbook/dates.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavel {

// The laboratory's instruments as they stood on the day of a measurement, so that a report made again
// years later lists what was used then, with the calibration that held then.
struct EquipmentOnDay {
    const LabEquipment* item = nullptr;
    // YYYY-MM-DD: the last calibration on or before the day; when there is none, the first one after it
    // (calibrationWarnings says so).
    std::string calibrated;
};

// The instruments of every kind in service on `day` (all of them when the day is not known), in the
// profile's order.
std::vector<EquipmentOnDay> equipmentOn(const LabProfile& profile, const std::optional<DateTime>& day);

// One warning per instrument of `kind` in service on `day` whose calibration did not hold that day:
// none before it, or the last one older than the instrument's calibration interval.
std::vector<std::string> calibrationWarnings(const LabProfile& profile, std::string_view kind,
                                             const DateTime& day);

// A day as the Polish console lines print it: "05.03.2026".
std::string polishDate(const DateTime& day);

} // namespace sonavel
