/*
 * Places an impedance tube sample's absorption texts into the 18 one-third-octave columns of the
 * result tables, pairing frequency and absorption texts by index. Each frequency text is parsed
 * and matched to the nominal centre with the smallest absolute log2 ratio. The value is kept only
 * when that centre is a column band and lies within a sixth of an octave, and its absorption text
 * is stored unchanged. A pair that cannot be placed unambiguously stops the stage with a
 * StageError naming the sample.
 */
#include "helpers/database/database_bands.h"

#include "helpers/database/database_value_reading.h"
#include "platform/stage_end.h"

#include <cmath>
#include <cstddef>

namespace sonavel {
namespace {

// The nominal one-third-octave centre frequencies of the audible range; the columns hold those
// from 100 Hz (index 10) to 5000 Hz (index 27). The neighbours outside the columns are listed so
// that a frequency nearer to them is left out instead of being pushed into the first or last column.
constexpr double nominalBands[] = {10,   12.5, 16,   20,   25,   31.5, 40,    50,    63,    80,   100,  125,
                                   160,  200,  250,  315,  400,  500,  630,   800,   1000,  1250, 1600, 2000,
                                   2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
// These are the indices into nominalBands of 100 Hz and 5000 Hz. A band's column is its index
// minus firstColumnBand, which gives columns 0 to 17.
constexpr std::size_t firstColumnBand = 10;
constexpr std::size_t lastColumnBand = 27;
// A frequency farther than this from its nearest centre counts as lying between two bands.
constexpr double sixthOfAnOctave = 1.0 / 6.0;

// "125" of "f125_t".
std::string bandHertz(std::size_t column) {
    const std::string_view field = thirdOctaveFields[column];
    return std::string(field.substr(1, field.size() - 3));
}

std::string sampleName(const measurement& sample) {
    return "próbka \"" + (sample.basename.empty() ? sample.name : sample.basename) + "\"";
}

} // namespace

ThirdOctaveValues impedanceBandValues(const measurement& sample) {
    if (sample.frequency.size() != sample.absorption.size())
        throw StageError(sampleName(sample) + " ma " + std::to_string(sample.frequency.size()) +
                         " częstotliwości, ale " + std::to_string(sample.absorption.size()) +
                         " wartości współczynnika pochłaniania");
    ThirdOctaveValues values;
    // Holds the frequency text that claimed each column, so both texts can be named when a second
    // one lands in it. The pointers stay valid because they point into sample.frequency.
    std::array<const std::string*, 18> frequencyOf{};
    for (std::size_t i = 0; i < sample.frequency.size(); ++i) {
        const std::string& text = sample.frequency[i];
        const auto frequency = readDecimalNumber(text);
        if (!frequency || *frequency <= 0)
            throw StageError(sampleName(sample) + ": częstotliwość \"" + text +
                             "\" nie jest liczbą dodatnią; nie można jej przypisać pasma tercjowego");
        std::size_t nearest = 0;
        double distance = INFINITY;
        for (std::size_t band = 0; band < std::size(nominalBands); ++band) {
            const double octaves = std::abs(std::log2(*frequency / nominalBands[band]));
            // The strict comparison keeps the lower band on an exact tie. For 126 Hz the distance
            // to 125 Hz is log2(1.008), about 0.012 octaves, so index 11 (column 1) wins.
            if (octaves < distance) {
                distance = octaves;
                nearest = band;
            }
        }
        // Range is checked before distance, so a frequency near 6300 Hz is dropped even if it lies
        // between bands.
        if (nearest < firstColumnBand || nearest > lastColumnBand)
            continue;
        // For example, 141 Hz is about 0.174 octaves from 125 Hz and 0.182 from 160 Hz. Its
        // nearest band is 125 Hz, but it lies more than 0.167 octaves away, so it is rejected.
        if (distance > sixthOfAnOctave)
            throw StageError(
                sampleName(sample) + ": częstotliwość " + text +
                " Hz leży między pasmami tercjowymi (najbliższe: " + bandHertz(nearest - firstColumnBand) +
                " Hz); nie wiadomo, do którego pasma należy jej wartość");
        const std::size_t column = nearest - firstColumnBand;
        if (frequencyOf[column])
            throw StageError(sampleName(sample) + ": częstotliwości " + *frequencyOf[column] + " Hz i " +
                             text + " Hz należą do tego samego pasma tercjowego " + bandHertz(column) +
                             " Hz; w bazie danych jest miejsce tylko na jedną wartość");
        frequencyOf[column] = &text;
        values[column] = sample.absorption[i];
    }
    return values;
}

} // namespace sonavel
