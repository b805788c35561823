// Reading speed and peak memory of the workbook readers: cells per second and the process's peak
// resident memory while reading a generated 600,000-cell .xls and .xlsx and a realistic tube
// export. The workbooks are written by workbook_read.py (Debian's python3 with python3-xlwt and
// python3-openpyxl) into a temporary folder. Further workbooks given as arguments are timed too.
// Aims: .xls 1.5 million cells/s, .xlsx 0.5 million cells/s, under 150 MB for either big file.
#include "workbook/workbook.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Peak resident memory of this process in MB since the last reset (Linux: VmHWM, reset by
// writing 5 to clear_refs).
double peakMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
}

void resetPeak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

void measure(const fs::path& file) {
    using Clock = std::chrono::steady_clock;
    std::size_t cells = 0;
    double best = 1e300;
    double peak = 0.0;
    for (int run = 0; run < 3; ++run) {
        resetPeak();
        const auto start = Clock::now();
        const sonavel::Workbook book = sonavel::openWorkbook(file);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (run == 0)
            peak = peakMegabytes();
        best = std::min(best, seconds);
        cells = 0;
        for (const auto& sheet : book.sheets())
            cells += sheet.cells().size();
    }
    std::printf("%-22s %9zu cells  %8.3f s  %6.2f million cells/s  peak %6.1f MB  (file %.1f MB)\n",
                file.filename().c_str(), cells, best, static_cast<double>(cells) / best / 1e6, peak,
                static_cast<double>(fs::file_size(file)) / 1048576.0);
}

} // namespace

int main(int argc, char** argv) {
    const fs::path folder = fs::temp_directory_path() / ("sonavel-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string command =
        "/usr/bin/python3 '" SONAVEL_SOURCE_DIR "/bench/workbook_read.py' '" + folder.string() + "'";
    std::printf("Writing the workbooks (about a minute)...\n");
    std::fflush(stdout);
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "workbook_read.py failed\n");
        fs::remove_all(folder);
        return 1;
    }
    resetPeak();
    std::printf("baseline peak %.1f MB\n", peakMegabytes());
    std::vector<fs::path> files = {folder / "big.xls", folder / "big.xlsx", folder / "tube_export.xls"};
    for (int i = 1; i < argc; ++i)
        files.emplace_back(argv[i]);
    int status = 0;
    for (const auto& file : files) {
        try {
            measure(file);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            status = 1;
        }
    }
    fs::remove_all(folder);
    return status;
}
