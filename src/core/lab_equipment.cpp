/*
 * Picks, for a measurement day, the laboratory instruments in service then and the calibration
 * that held then, and words a warning for each calibration that did not hold. Days are compared as
 * (year, month, day) tuples from key, and profile date texts become DateTime through isoDay.
 * calibrationWarnings filters equipmentOn by kind and checks each row's calibration against the
 * day and the instrument's interval.
 */
#include "core/lab_equipment.h"

#include <algorithm>
#include <chrono>
#include <tuple>

namespace sonavel {
namespace {

std::tuple<int, int, int> key(const DateTime& day) {
    return {day.year, day.month, day.day};
}

// Profile dates have been checked when the profile was read.
DateTime isoDay(const std::string& text) {
    // A text that does not parse gives a default DateTime rather than an error.
    return parseIsoDate(text).value_or(DateTime{});
}

bool inService(const LabEquipment& item, const DateTime& day) {
    if (!item.since.empty() && key(day) < key(isoDay(item.since)))
        return false;
    return item.until.empty() || key(day) <= key(isoDay(item.until));
}

// The calibration that held on the day: the last one on or before it, else the first one after it.
std::string calibrationOn(const LabEquipment& item, const DateTime& day) {
    std::string held;
    for (const std::string& date : item.calibrations)
        if (key(isoDay(date)) <= key(day))
            held = date;
    // The dates are kept oldest first, so the loop leaves the latest one not after the day; when
    // every one is later, front is the earliest.
    return held.empty() ? item.calibrations.front() : held;
}

// The last day a calibration holds: `months` later (the month's last day when the month is shorter).
DateTime validUntil(const DateTime& calibrated, int months) {
    DateTime until = calibrated;
    // The month is counted from zero so whole years carry over: calibrated 2025-11-30 with 3
    // months gives total 13, so 2026-02, and the day is cut to 28.
    const int total = calibrated.month - 1 + months;
    until.year = calibrated.year + total / 12;
    until.month = total % 12 + 1;
    const auto month = std::chrono::year(until.year) / std::chrono::month(static_cast<unsigned>(until.month));
    until.day =
        std::min(until.day, static_cast<int>(static_cast<unsigned>((month / std::chrono::last).day())));
    return until;
}

std::string instrument(const LabEquipment& item) {
    return "\"" + item.name.polish + "\" (typ " + item.type + ", nr " + item.serial + ")";
}

} // namespace

std::string polishDate(const DateTime& day) {
    const auto two = [](int value) { return (value < 10 ? "0" : "") + std::to_string(value); };
    return two(day.day) + "." + two(day.month) + "." + std::to_string(day.year);
}

std::vector<EquipmentOnDay> equipmentOn(const LabProfile& profile, const std::optional<DateTime>& day) {
    std::vector<EquipmentOnDay> rows;
    for (const LabEquipment& item : profile.equipment) {
        if (!day) {
            // Without a day every instrument is listed with its latest calibration.
            rows.push_back({&item, item.calibrations.back()});
            continue;
        }
        if (inService(item, *day))
            rows.push_back({&item, calibrationOn(item, *day)});
    }
    return rows;
}

std::vector<std::string> calibrationWarnings(const LabProfile& profile, std::string_view kind,
                                             const DateTime& day) {
    std::vector<std::string> warnings;
    for (const EquipmentOnDay& row : equipmentOn(profile, day)) {
        if (row.item->kind != kind)
            continue;
        const DateTime calibrated = isoDay(row.calibrated);
        // A calibration after the day means calibrationOn found none on or before it and gave the
        // first later one.
        if (key(day) < key(calibrated)) {
            warnings.push_back("Uwaga: urządzenie " + instrument(*row.item) +
                               " nie ma wzorcowania sprzed dnia pomiaru " + polishDate(day) +
                               " (pierwsze wzorcowanie w profilu laboratorium: " + polishDate(calibrated) +
                               ")");
            continue;
        }
        if (!row.item->intervalMonths)
            continue;
        const DateTime until = validUntil(calibrated, *row.item->intervalMonths);
        // The calibration still holds on its last day; only a later day warns.
        if (key(until) < key(day))
            warnings.push_back("Uwaga: wzorcowanie urządzenia " + instrument(*row.item) + " z dnia " +
                               polishDate(calibrated) + " było w dniu pomiaru " + polishDate(day) +
                               " starsze niż " + std::to_string(*row.item->intervalMonths) +
                               " mies. (ważne do " + polishDate(until) + ")");
    }
    return warnings;
}

} // namespace sonavel
