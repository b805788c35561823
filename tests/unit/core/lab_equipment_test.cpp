// The laboratory's instruments as they stood on the day of a measurement: which were in service, which
// calibration held, and the warnings of a calibration that did not.

#include "core/lab_equipment.h"
#include "core/lab_profile_tex.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sonavel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const fs::path testProfile = fs::path(SONAVEL_FIXTURES_DIR) / "lab-profile";

// Only the date fields are set; the rest keep DateTime's defaults.
DateTime day(int year, int month, int dayOfMonth) {
    DateTime date;
    date.year = year;
    date.month = month;
    date.day = dayOfMonth;
    return date;
}

// A tube instrument with a fixed name, type MK-1 and serial SN-7, so the warnings can be checked
// for these texts; only the calibrations, interval and service dates vary between cases.
LabEquipment instrument(std::vector<std::string> calibrations, std::optional<int> interval,
                        std::string since = {}, std::string until = {}) {
    return {"tube",   {"Mikrofon", "Microphone"}, "MK-1",          "SN-7", std::move(calibrations),
            interval, std::move(since),           std::move(until)};
}

// "type serial calibrated" of each row, for comparison.
std::vector<std::string> rows(const LabProfile& profile, const std::optional<DateTime>& measured) {
    std::vector<std::string> out;
    // Each row is the instrument's type and the calibration picked for the day, joined by one
    // space, e.g. MK-4187 2025-03-15.
    for (const EquipmentOnDay& row : equipmentOn(profile, measured))
        out.push_back(row.item->type + " " + row.calibrated);
    return out;
}

TEST(LabEquipment, TheListAndItsCalibrationsAreThoseOfTheDayOfTheMeasurement) {
    const LabProfile profile = readLabProfile(testProfile);
    // Before the microphones' second calibration, with the former microphones still in service and the
    // chamber's thermohygrometer not yet bought.
    EXPECT_THAT(rows(profile, day(2024, 6, 1)),
                ElementsAre("RT-4206 2026-03-14", "MK-4187 2025-03-15", "DD-4292 2026-05-02",
                            "MK-4190 2026-05-03", "MK-4100 2024-02-01"));
    // Later on, the row of MK-4187 moves to 2026-03-15, the latest calibration not after
    // 2026-11-20, and MK-4100, last in service on 2025-01-31, is gone; on 2024-06-01, before
    // either calibration, the earliest one is shown.
    EXPECT_THAT(rows(profile, day(2026, 11, 20)), ElementsAre("RT-4206 2026-03-14", "MK-4187 2026-03-15",
                                                              "DD-4292 2026-05-02", "MK-4190 2026-05-03"));
    // The last day of service counts; the day of purchase too.
    EXPECT_THAT(rows(profile, day(2025, 1, 31)), testing::Contains("MK-4100 2024-02-01"));
    EXPECT_THAT(rows(profile, day(2027, 4, 15)), testing::Contains("TH-9 2027-05-01"));
    // Without a measurement date every instrument, with its last calibration.
    EXPECT_EQ(rows(profile, std::nullopt).size(), 6u);
    EXPECT_THAT(rows(profile, std::nullopt), testing::Contains("MK-4187 2026-03-15"));

    // The TeX list follows the same measurement day: the earlier MK-4187 calibration, the retired
    // MK-4100 and no TH-9; the issue date is passed apart from it.
    const std::string tex = labProfileTex(profile, {2026, 12, 1}, day(2024, 6, 1));
    EXPECT_THAT(tex, HasSubstr("{MK-4187}{SN-1001, SN-1002}{2025-03-15}\n"));
    EXPECT_THAT(tex, HasSubstr("{MK-4100}{SN-0901}{2024-02-01}\n"));
    EXPECT_THAT(tex, testing::Not(HasSubstr("TH-9")));
}

TEST(LabEquipment, ACalibrationThatDidNotHoldOnTheDayIsWarnedOfNamingTheInstrument) {
    struct Case {
        const char* name;
        LabEquipment item;
        DateTime measured;
        std::vector<std::string> mentions; // empty: no warning
    };
    // Worked dates: 12 months from 2025-03-15 hold up to 15.03.2026, so the 16th warns; one month
    // from 2024-01-31 ends on 29.02.2024, the last day of that leap February, so 1 March warns;
    // with 2025-05-01 and 2026-05-01, the older one still holds on 2026-04-30.
    const std::vector<Case> cases = {
        {"within the interval", instrument({"2025-03-15"}, 12), day(2026, 3, 15), {}},
        {"a day past the interval",
         instrument({"2025-03-15"}, 12),
         day(2026, 3, 16),
         {"\"Mikrofon\" (typ MK-1, nr SN-7)", "15.03.2025", "16.03.2026", "12 mies.", "ważne do 15.03.2026"}},
        {"the month's last day when the month is shorter",
         instrument({"2024-01-31"}, 1),
         day(2024, 3, 1),
         {"ważne do 29.02.2024"}},
        {"no interval, no age check", instrument({"2010-01-01"}, std::nullopt), day(2026, 1, 1), {}},
        {"calibrated only after the measurement",
         instrument({"2026-05-01", "2027-05-01"}, 12),
         day(2026, 4, 30),
         {"nie ma wzorcowania sprzed dnia pomiaru 30.04.2026", "01.05.2026"}},
        {"the older calibration of a history held",
         instrument({"2025-05-01", "2026-05-01"}, 12),
         day(2026, 4, 30),
         {}},
        {"not in service that day", instrument({"2020-01-01"}, 12, "2027-01-01"), day(2026, 4, 30), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabProfile profile;
        profile.equipment = {c.item};
        const auto warnings = calibrationWarnings(profile, "tube", c.measured);
        // The only instrument is of kind tube, so asking for the chamber gives no warning whatever
        // its calibration.
        EXPECT_TRUE(calibrationWarnings(profile, "chamber", c.measured).empty());
        if (c.mentions.empty()) {
            EXPECT_THAT(warnings, IsEmpty());
            continue;
        }
        // One instrument gives exactly one warning, and that warning carries every mention.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_THAT(warnings.front(), testing::StartsWith("Uwaga: "));
        for (const std::string& mention : c.mentions)
            EXPECT_THAT(warnings.front(), HasSubstr(mention));
    }
}

} // namespace
} // namespace sonavel
