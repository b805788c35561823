#pragma once

#include <cstddef>
#include <string>

namespace sonavel {

// The band columns of the result tables as record fields, in the order of acoustics' bands: the
// one-third-octave bands "f100_t" to "f5000_t" and the octaves "f125_o" to "f4000_o".
std::string thirdOctaveField(std::size_t band);
std::string octaveField(std::size_t octave);

} // namespace sonavel
