#pragma once

// Chamber measurement files as the instruments write them, for the chamber tests.

#include "acoustics/frequency_bands.h"

#include <charconv>
#include <string>
#include <vector>

namespace sonavel::test {

// The same value in every band.
inline acoustics::PerBand<double> everyBand(double value) {
    acoustics::PerBand<double> values;
    values.fill(value);
    return values;
}

// A number as the instruments write it on a Polish Windows: a decimal comma, two decimals.
inline std::string commaNumber(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2).ptr;
    std::string text(buffer, end);
    for (char& c : text)
        if (c == '.')
            c = ',';
    return text;
}

// A time file of the measuring program: a header, decay times per position and the "Average" line,
// values with a decimal comma, separated by tabs, CR LF line ends.
inline std::string timeFile(const std::vector<double>& times) {
    std::string text =
        "Untitled\r\nT20 [s]\r\nPozycja\t100\t125\t160\t200\t250\t315\t400\t500\t630\t800\t1000\t1250\t"
        "1600\t2000\t2500\t3150\t4000\t5000\r\n";
    for (const char* row : {"1", "2"}) {
        text += row;
        for (double t : times)
            text += "\t" + commaNumber(t * 1.01);
        text += "\r\n";
    }
    text += "Average";
    for (double t : times)
        text += "\t" + commaNumber(t);
    return text + "\r\n";
}

// The same reverberation time in every band.
inline std::string timeFile(double time) {
    return timeFile(std::vector<double>(18, time));
}

// A climate logger's file in Windows-1250: the temperature and humidity readings, one per line.
inline std::string climateFile(const std::vector<std::string>& temperatures,
                               const std::vector<std::string>& humidities) {
    std::string text = "Rejestrator LB-520\r\n";
    for (const auto& t : temperatures)
        text += "Temperatura: " + t + " st. C\r\n";
    for (const auto& h : humidities)
        text += "Wilgotno\x9c\xe6: " + h + " %\r\n";
    return text;
}

} // namespace sonavel::test
