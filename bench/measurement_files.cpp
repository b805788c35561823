// Reading speed of the chamber's measurement files: a climate logger's file of 50,000 and 100,000
// lines (a reading every few seconds over days), each line with its time, temperature and humidity,
// in the logger's Windows-1250 with CR LF, and a time file whose "Average" line follows 5,000 lines
// of single decays. Each figure is the best of three reads of a file in a temporary folder.
// Aims: 50,000 climate lines under 0.5 s, 100,000 under 1 s.
#include "chamber/measurement_files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace sonavel::reverb_chamber;

namespace {

std::string decimal(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string result = text;
    std::replace(result.begin(), result.end(), '.', ',');
    return result;
}

void write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// "Wilgotność" in Windows-1250, as the logger writes it.
std::string climateLog(int lines) {
    std::string text = "Rejestrator LB-520\r\n";
    for (int i = 0; i < lines; ++i) {
        const int seconds = i * 5;
        char time[32];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", seconds / 3600 % 24, seconds / 60 % 60,
                      seconds % 60);
        text += std::string(time) + " Temperatura: " + decimal(20.5 + 0.001 * (i % 900), 1) +
                " st. C Wilgotno\x9c\xe6: " + decimal(44 + 0.01 * (i % 700), 1) + " %\r\n";
    }
    return text;
}

std::string timeFile(int decays) {
    std::string values;
    for (int band = 0; band < 18; ++band)
        values += "\t" + decimal(6.8 - 0.25 * band, 2);
    std::string text = "Reverberation time T20 [s]\r\n";
    for (int i = 0; i < decays; ++i)
        text += "Decay " + std::to_string(i + 1) + values + "\r\n";
    return text + "Average" + values + "\r\n";
}

double bestOfThree(const std::function<void()>& read) {
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        read();
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

int main() {
    const fs::path folder =
        fs::temp_directory_path() / ("sonavel-bench-pomiary-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    for (const int lines : {50000, 100000}) {
        const fs::path file = folder / ("meteo" + std::to_string(lines) + ".txt");
        write(file, climateLog(lines));
        std::pair<double, double> means;
        const double seconds = bestOfThree([&] { means = loadMeteoData(file.string()); });
        std::printf("climate log %6d lines (%.1f MB): %.3f s  (means %.2f °C, %.2f %%)\n", lines,
                    static_cast<double>(fs::file_size(file)) / 1048576.0, seconds, means.first, means.second);
    }
    const fs::path times = folder / "Untitled.txt";
    write(times, timeFile(5000));
    const double seconds = bestOfThree([&] { loadMeasurementData(times.string()); });
    std::printf("time file, Average after 5000 lines (%.1f MB): %.3f s\n",
                static_cast<double>(fs::file_size(times)) / 1048576.0, seconds);
    fs::remove_all(folder);
    return 0;
}
