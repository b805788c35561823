/*
 * Maps result kinds to their command-line words and to names for people, turns server text into
 * StoredDecimal, and formats decimal commas and result labels.
 */
#include "results/result_row.h"

#include "db/value_reading.h"
#include "results/dates.h"

#include <algorithm>

namespace sonavel::results {

std::string_view kindWord(ResultKind kind) {
    return kind == ResultKind::Tube ? "tube" : "chamber";
}

// The inverse of kindWord, with an exact, case-sensitive match; any other word gives nothing.
std::optional<ResultKind> kindOfWord(std::string_view word) {
    for (const ResultKind kind : {ResultKind::Tube, ResultKind::Chamber})
        if (word == kindWord(kind))
            return kind;
    return std::nullopt;
}

std::string_view kindName(ResultKind kind, bool english) {
    if (kind == ResultKind::Tube)
        return english ? "impedance tube" : "rura impedancyjna";
    return english ? "reverberation room" : "komora pogłosowa";
}

std::optional<StoredDecimal> storedDecimal(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    // Only the point: a server writes decimals with one, and a comma would be someone's free text.
    if (text->find(',') != std::string::npos)
        return std::nullopt;
    // Whether the text is a number is left to readDecimalNumber. The kept text is then trimmed of
    // blanks and tabs, so " 0.85 " is stored as "0.85".
    const auto value = readDecimalNumber(*text);
    if (!value)
        return std::nullopt;
    const auto first = text->find_first_not_of(" \t");
    const auto last = text->find_last_not_of(" \t");
    return StoredDecimal{text->substr(first, last - first + 1), *value};
}

std::string withDecimalComma(std::string_view text) {
    std::string result(text);
    // Every point is replaced, not only the first.
    std::replace(result.begin(), result.end(), '.', ',');
    return result;
}

std::string resultLabel(const ResultRow& row) {
    std::string label = row.material;
    if (row.seatsOccupied)
        label += " (z ludźmi)";
    // A seating measured with people on 31 January 2026 gives "Fotel (z ludźmi), 31.01.2026";
    // without a date the label ends after the material.
    return row.measured ? label + ", " + dottedDate(*row.measured) : label;
}

} // namespace sonavel::results
