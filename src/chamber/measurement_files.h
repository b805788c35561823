#pragma once

#include "acoustics/frequency_bands.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The measurement files of a reverberation chamber series and the sample's absorption area.
namespace sonavel::reverb_chamber {

// One measurement: its folder's time file and the means of its climate file.
struct ChamberMeasurement {
    acoustics::PerBand<double> reverbTimes{}; // s
    double temperature = 0;                   // °C
    double humidity = 0;                      // %
    std::string timeFilePath;
};

// The mean temperature and mean relative humidity of a climate logger's file. Throws (naming the
// file, and the line of a bad value) when either is missing or a value is not a number.
std::pair<double, double> loadMeteoData(const std::string& filePath);

// The 18 reverberation times of the first "Average" line of a time file, which must carry exactly
// 18 values. Throws (naming the file, the line and, for a bad field, its band) when there is no such
// line, it carries more or fewer values, or a field is not a number. Only a regular file is read.
acoustics::PerBand<double> loadMeasurementData(const std::string& filePath);

// The climate summary that stage 1 writes for a pair ("dane.txt", "daneLudzie.txt"): the mean
// temperature and humidity of its empty-chamber and of its sample measurement.
struct ClimateSummary {
    double emptyTemperature = 0;  // tpusta, °C
    double emptyHumidity = 0;     // wpusta, %
    double sampleTemperature = 0; // tprobka, °C
    double sampleHumidity = 0;    // wprobka, %
};

// Reads a climate summary: the four lines "tpusta", "wpusta", "tprobka" and "wprobka", each with its
// number (a point or a comma). Throws naming the file and the line or tag that is wrong or missing.
ClimateSummary loadClimateSummary(const std::string& filePath);

// Every measurement folder of a group folder in the order the system lists them; folders without a
// time or climate file are left out after their log lines. Nothing, after two log lines, when
// nothing exists at `path`.
std::optional<std::vector<ChamberMeasurement>> loadDataFromDirectory(const std::string& path);

// The sample's equivalent sound absorption area per band in m², estimated for the preview
// (acoustics::sampleAbsorptionAreaEstimate, the speed of sound at the mean temperature of the two
// measurements, the laboratory's chamber volume). Throws naming the time file of a reverberation
// time of 0.
acoustics::PerBand<double> calculateA(const ChamberMeasurement& empty, const ChamberMeasurement& sample);

} // namespace sonavel::reverb_chamber
