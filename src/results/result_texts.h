#pragma once

#include "results/result_row.h"

#include <optional>
#include <string>

namespace sonavel::results {

// How the browser and the comparison sheet print a result, in Polish or English: a decimal comma in
// Polish, a true minus sign, and "–" for a value the database does not hold.
inline constexpr const char* noValue = "–";

std::string printedDecimal(const std::optional<StoredDecimal>& value, bool english = false);
// "0,85 (MH)": αw with its shape indicators.
std::string alphaWText(const ResultRow& row, bool english = false);
// "8 dB (A3)".
std::string dlAlphaText(const ResultRow& row, bool english = false);
// The chamber sample's area ("10,8 m²") or the tube sample's thickness ("25 mm", or as filed when it is
// no number).
std::string sampleSizeText(const ResultRow& row, bool english = false);
// "komora pogłosowa", with ", fotele zajęte przez ludzi" for seating measured with people.
std::string methodText(const ResultRow& row, bool english = false);
// The text, or "–" for none.
std::string textOrNone(const std::optional<std::string>& text);

} // namespace sonavel::results
