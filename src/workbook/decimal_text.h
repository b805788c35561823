#pragma once

#include <optional>
#include <string_view>

namespace sonavel {

// A number written in decimal notation, with a point or a comma before the fraction, an optional
// sign and exponent, and blanks around it, as operators type numbers into text cells ("10,8"); read
// the same under every locale. Nothing for any other text, the empty one included, and for
// infinities and NaN.
std::optional<double> readDecimalNumber(std::string_view text);

} // namespace sonavel
