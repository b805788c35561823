#pragma once

#include "acoustics/frequency_bands.h"

#include <optional>

// The chamber kind's result tables as the results workbook holds them: read once by the report
// stage, then written as the cards' data tables and filed in the database. They stay numbers all the
// way; each writer formats them with the decimals the report prints.
namespace sonavel {

// What a band table holds in its band and octave columns.
enum class BandQuantity {
    AbsorptionCoefficient, // αs and αp: "alpha" and "alpha_ludzie"
    AbsorptionArea,        // A_T and the octave mean of A_T, m²: "a" and "a_ludzie"
};

// The decimals a report prints a band table's results with.
constexpr int resultDecimals(BandQuantity quantity) {
    return quantity == BandQuantity::AbsorptionCoefficient ? 2 : 1;
}

// One band table, row by row: the band's frequency, the reverberation times of the pair, the band's
// result and the result of its octave.
struct BandTable {
    BandQuantity quantity = BandQuantity::AbsorptionCoefficient;
    acoustics::PerBand<double> frequency{};  // Hz
    acoustics::PerBand<double> emptyTime{};  // T₁ of the empty chamber, s
    acoustics::PerBand<double> sampleTime{}; // T₂ with the sample, s
    acoustics::PerBand<double> band{};
    acoustics::PerBand<double> octave{};

    bool operator==(const BandTable&) const = default;
};

// The weighting table of the absorption coefficient cards: per octave its frequency, αp and the
// shifted reference curve of ISO 11654.
struct WeightingTable {
    acoustics::PerOctave<double> frequency{};
    acoustics::PerOctave<double> alphaP{};
    acoustics::PerOctave<double> referenceCurve{};

    bool operator==(const WeightingTable&) const = default;
};

// The tables that the report flags ask for; the others are absent.
struct ReverbResults {
    std::optional<WeightingTable> alpha_w;
    std::optional<BandTable> alpha;
    std::optional<BandTable> alpha_ludzie; // seating measured occupied
    std::optional<BandTable> a;
    std::optional<BandTable> a_ludzie;

    bool operator==(const ReverbResults&) const = default;
};

} // namespace sonavel
