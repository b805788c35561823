#pragma once

#include "acoustics/frequency_bands.h"
#include "workbook/workbook.h"
#include "workbook/xlsx_writer.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sonavel {

// The input map of a chamber results template: a small JSON file beside the template naming the
// cells that take the two measurements of a pair. For "resultsSheet.xlsm" it is
// "resultsSheet.inputs.json":
//
//   {
//     "version": 1,
//     "pusta":  {"reverbTimes": {"sheet": "Obliczenia", "range": "B14:B31"},
//                "temperature": {"sheet": "Obliczenia", "cell": "C83"},
//                "humidity":    {"sheet": "Obliczenia", "cell": "C91"}},
//     "probka": {"reverbTimes": {"sheet": "Obliczenia", "cells": ["C14", "C15", …]}, …},
//     "pressure":   {"sheet": "Obliczenia", "cell": "C85"},
//     "volume":     {"sheet": "Obliczenia", "cell": "C86"},
//     "sampleArea": {"sheet": "DANE", "cell": "B11"}
//   }
//
// "pusta" is the empty chamber, "probka" the chamber with the sample (in a people template, with
// the sample and people). The 18 reverberation times, 100 Hz first, are a range of one column or
// one row, or a list of cells. Pressure, volume and sample area are optional: a template may hold
// them as constants or leave them to the operator.

class InputMapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct InputCell {
    std::string sheet;
    std::string cell; // "C83"
    bool operator==(const InputCell&) const = default;
};

struct MeasurementInputCells {
    acoustics::PerBand<InputCell> reverbTimes;
    InputCell temperature;
    InputCell humidity;
};

struct InputMap {
    MeasurementInputCells empty;      // "pusta"
    MeasurementInputCells withSample; // "probka"
    std::optional<InputCell> pressure;
    std::optional<InputCell> volume;
    std::optional<InputCell> sampleArea;
};

// A positive number in the workbook's cell that the map names (pressure, volume, sample area), if it
// names one and the cell holds one.
std::optional<double> positiveSetting(const Workbook& book, const std::optional<InputCell>& cell);

// "resultsSheet.xlsm" -> "resultsSheet.inputs.json" in the same folder.
std::filesystem::path inputMapPathFor(const std::filesystem::path& templatePath);

// Throws InputMapError naming the file and the entry ("probka.reverbTimes") that is missing,
// unknown or malformed, and any cell that the map names twice.
InputMap loadInputMap(const std::filesystem::path& path);

struct MeasurementInputs {
    acoustics::PerBand<double> reverbTimes{}; // s
    double temperature = 0.0;                 // °C
    double humidity = 0.0;                    // %
};

struct InputValues {
    MeasurementInputs empty;
    MeasurementInputs withSample;
    std::optional<double> pressure;   // kPa
    std::optional<double> volume;     // m³
    std::optional<double> sampleArea; // m²
};

// The cells and values to write: every value that has a cell in the map (an optional value without
// a cell, or a cell without a value, is left out).
std::vector<CellAssignment> inputAssignments(const InputMap& map, const InputValues& values);

// Writes the inputs, and `extra` cells besides (the formulas' cached results), in one go.
void writeInputs(const std::filesystem::path& workbook, const InputMap& map, const InputValues& values,
                 std::vector<CellAssignment> extra = {});

} // namespace sonavel
