#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace sonavel::acoustics {

// `value` rounded to `decimals` decimal places, half away from zero, as a count of units of the
// last place (0.345 to two decimals is 35). The value is first taken to 15 significant digits, as
// spreadsheets do before they round: 0.345 computed as 0.34499999999999997 still counts as the
// halfway value it stands for, so the result agrees with the workbook's ROUND.
// Throws AcousticsError for values that are not finite or too large to count.
std::int64_t roundToUnits(double value, int decimals);

// The shortest text that reads back as `value` ("0.1", "1e+20", "nan"), for messages; never a
// decimal comma, whatever the locale.
std::string numberText(double value);

// A value kept exactly in hundredths: the ratings of ISO 11654 are steps of 0.05, and comparing
// them as doubles would hang on the binary noise of 0.05·k.
struct Hundredths {
    std::int64_t count = 0;

    // The nearest hundredth of a value read from a workbook or computed.
    static Hundredths nearest(double value) { return {roundToUnits(value, 2)}; }
    double value() const { return static_cast<double>(count) / 100.0; }
    auto operator<=>(const Hundredths&) const = default;
};

} // namespace sonavel::acoustics
