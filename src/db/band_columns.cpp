/*
 * Builds band column field names from acoustics' frequency tables; at() throws std::out_of_range
 * for an index past a table's end.
 */
#include "db/band_columns.h"

#include "acoustics/frequency_bands.h"

namespace sonavel {

std::string thirdOctaveField(std::size_t band) {
    return "f" + std::to_string(acoustics::nominalFrequencies.at(band)) + "_t";
}

std::string octaveField(std::size_t octave) {
    return "f" + std::to_string(acoustics::octaveFrequencies.at(octave)) + "_o";
}

} // namespace sonavel
