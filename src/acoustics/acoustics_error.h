#pragma once

#include <stdexcept>

namespace sonavel::acoustics {

// A quantity that the formulas cannot take (a reverberation time of 0, a negative volume); the
// message names the quantity, and the band where there is one.
class AcousticsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace sonavel::acoustics
