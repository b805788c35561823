#pragma once

#include "acoustics/frequency_bands.h"
#include "db/value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sonavel::results {

// The two kinds of absorption coefficient results the laboratory files: one result table each.
enum class ResultKind { Tube, Chamber };

// "tube", "chamber": the words of the command line and of exported files.
std::string_view kindWord(ResultKind kind);
std::optional<ResultKind> kindOfWord(std::string_view word);
// "rura impedancyjna", "komora pogłosowa" and their English names, for people.
std::string_view kindName(ResultKind kind, bool english = false);

// A decimal as the database holds it: its text as the server writes it ("0.85") and its value. The
// text is what lists, files and sheets show, so a stored 0.85 never comes out as 0.8500000000000001.
struct StoredDecimal {
    std::string text;
    double value = 0.0;

    bool operator==(const StoredDecimal&) const = default;
};

// A value the server returned as text; nothing for NULL and for a text that is no decimal number, so
// that such a value is shown as missing, never as a number.
std::optional<StoredDecimal> storedDecimal(const std::optional<std::string>& text);
// The text with a decimal comma, as Polish lists and sheets print numbers.
std::string withDecimalComma(std::string_view text);

// One filed absorption coefficient result with what the laboratory asks about it.
struct ResultRow {
    ResultKind kind = ResultKind::Chamber;
    std::uint64_t resultId = 0; // the row's key in its kind's result table
    std::uint64_t materialId = 0;
    std::string material;
    std::optional<std::string> producer;
    std::optional<std::string> client;
    std::optional<std::string> materialType;
    std::uint64_t measurementId = 0;
    std::optional<ColumnDateTime> measured;
    bool seatsOccupied = false; // chamber seating measured with people in the seats
    std::optional<StoredDecimal> alphaW;
    std::string shapeIndicators; // "MH"; empty without indicators
    std::optional<std::string> absorptionClass;
    std::optional<StoredDecimal> dlAlpha; // dB
    std::optional<std::string> dlAlphaCategory;
    std::optional<StoredDecimal> sampleArea; // m², chamber results
    std::optional<std::string> thickness;    // the material's height as filed; a tube sample's thickness, mm
    acoustics::PerBand<std::optional<StoredDecimal>> bands;     // one-third octaves, 100 Hz to 5000 Hz
    acoustics::PerOctave<std::optional<StoredDecimal>> octaves; // chamber results: αp, 125 Hz to 4000 Hz

    bool operator==(const ResultRow&) const = default;
};

// A result as a person names it: the material (seating "z ludźmi" when people sat in it) and the date of
// its measurement.
std::string resultLabel(const ResultRow& row);

} // namespace sonavel::results
