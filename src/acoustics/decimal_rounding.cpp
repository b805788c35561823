/*
 * Rounds doubles to a fixed number of decimal places as integer counts of units, and formats
 * doubles as shortest round-trip text for messages. roundToUnits checks its input first, then has
 * std::to_chars round the magnitude to 15 significant digits in scientific form. It reads that
 * text back as an integer mantissa and an exponent, and moves the decimal point by integer scaling
 * or by a half-up division.
 */
#include "acoustics/decimal_rounding.h"

#include "acoustics/acoustics_error.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace sonavel::acoustics {
namespace {

constexpr int significantDigits = 15;
// Counts stay far from the limits of 64 bits: 10^15 digits times at most 10^3 further places.
constexpr double largestValue = 1e15;

// 10^exponent by repeated multiplication, or 1 for an exponent of zero or below; roundToUnits
// never asks for more than 10^15 here.
std::int64_t power10(int exponent) {
    std::int64_t result = 1;
    while (exponent-- > 0)
        result *= 10;
    return result;
}

} // namespace

std::string numberText(double value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

std::int64_t roundToUnits(double value, int decimals) {
    // Rejecting |value| ≥ 1e15 and decimals outside 0 to 3 keeps the exponent at 14 at most and
    // the shift at 3 at most, so no product below overflows.
    if (!std::isfinite(value) || std::fabs(value) >= largestValue || decimals < 0 || decimals > 3)
        throw AcousticsError("liczby " + numberText(value) + " nie da się zaokrąglić do " +
                             std::to_string(decimals) + " miejsc po przecinku");
    // d.dddddddddddddde±x: 15 significant digits, correctly rounded.
    char text[32];
    // The magnitude is formatted and the sign is restored at the end, so halfway cases round away
    // from zero.
    const auto written = std::to_chars(text, text + sizeof text, std::fabs(value),
                                       std::chars_format::scientific, significantDigits - 1);
    std::int64_t digits = 0;
    const char* at = text;
    // Joins the mantissa's digits into one integer, skipping the point, and stops at 'e':
    // 3.45000000000000e-01 gives 345000000000000.
    for (; at != written.ptr && *at != 'e'; ++at)
        if (*at != '.')
            digits = digits * 10 + (*at - '0');
    int exponent = 0;
    // from_chars does not accept a leading '+', so it is stepped over; a '-' is parsed with the
    // number.
    std::from_chars(at + 1 + (at[1] == '+'), written.ptr, exponent);

    // value = digits·10^(exponent − 14); in units of 10^−decimals that is digits·10^shift.
    const int shift = exponent - (significantDigits - 1) + decimals;
    std::int64_t units = 0;
    if (shift >= 0) {
        units = digits * power10(shift);
    } else if (shift > -(significantDigits + 1)) {
        const std::int64_t divisor = power10(-shift);
        // Half-up on the magnitude. For 0.345 to two decimals, exponent -1 gives shift -13, and
        // 345000000000000 / 10^13 is 34 with remainder 5·10^12. Twice that remainder equals the
        // divisor, so the result is 35.
        units = digits / divisor + (digits % divisor * 2 >= divisor ? 1 : 0);
    }
    return value < 0 ? -units : units;
}

} // namespace sonavel::acoustics
