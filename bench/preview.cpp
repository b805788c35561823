// The chamber's absorption-area preview with 20 empty-chamber × 20 sample measurements (400 lines),
// 50 × 100 (5,000 lines) and 2 × 3 (6 lines): the time from the start of a fresh process to the
// window's first paint, and the time of one legend toggle (a click on an entry until the plot is
// painted again). Each figure is the median of five fresh processes; the bench starts itself again
// for each. The CPU time beside each wall-clock figure tells what the machine's load added.
// Aims: first paint under 0.3 s at 400 lines and under 2 s at 5,000; a toggle under 30 ms at 400.
#include "chamber/preview_data.h"
#include "gui/absorption_preview_window.h"
#include "gui/preview_legend.h"

#include <QApplication>
#include <QChartView>
#include <QMouseEvent>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace sonavel;
using namespace sonavel::reverb_chamber;

namespace {

// Seconds since this process was started, from the kernel's record of its start.
double secondsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        fields >> field;
    const double started = std::stod(field) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9 - started;
}

// Measurements like a real series: the empty chamber 5–8 s at 100 Hz down to 2–3 s at 5 kHz, the
// sample shorter in the mid and high bands, each measurement slightly different.
std::vector<ChamberMeasurement> series(int count, bool sample) {
    std::vector<ChamberMeasurement> measurements;
    for (int m = 0; m < count; ++m) {
        ChamberMeasurement measurement{{}, 20.5 + 0.05 * m, 45 + 0.3 * m, "Untitled.txt"};
        for (int band = 0; band < 18; ++band) {
            const double empty = 6.8 - 4.3 * band / 17.0 + 0.08 * std::sin(m * 1.7 + band);
            const double absorption = sample ? 0.25 + 0.6 * std::min(1.0, band / 8.0) : 0.0;
            measurement.reverbTimes[static_cast<std::size_t>(band)] = empty / (1 + absorption * 2.2);
        }
        measurements.push_back(measurement);
    }
    return measurements;
}

// CPU seconds this process has used so far: on a busy machine the wall-clock figures grow with the
// load, these much less.
double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void untilPainted(const PaintCounter& counter, int before) {
    while (counter.paints == before)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
}

// One fresh process: prints "<first paint s> <toggle s>".
int child(int argc, char** argv, const fs::path& file) {
    QApplication app(argc, argv);
    const PreviewData data = readPreviewFile(file);
    AbsorptionPreviewWindow window(data);
    PaintCounter counter;
    window.view()->viewport()->installEventFilter(&counter);
    window.show();
    untilPainted(counter, 0);
    const double firstPaint = secondsSinceProcessStart();
    const double firstPaintCpu = cpuSeconds();

    QWidget* entries = window.legend()->entriesWidget();
    const QPoint at = window.legend()->entryRect(window.legend()->entryCount() / 2).center();
    const int before = counter.paints;
    const double cpuBefore = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    QMouseEvent press(QEvent::MouseButtonPress, at, entries->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(entries, &press);
    untilPainted(counter, before);
    const double toggle = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.4f %.4f %.4f %.4f\n", firstPaint, toggle, firstPaintCpu, cpuSeconds() - cpuBefore);
    return 0;
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void measure(const char* self, int empties, int samples) {
    const fs::path file =
        fs::temp_directory_path() / ("sonavel-bench-podglad-" + std::to_string(::getpid()) + ".json");
    writePreviewFile(file, {"probka", absorptionMatrix(series(empties, false), series(samples, true))});
    std::vector<double> paints, toggles, paintsCpu, togglesCpu;
    for (int run = 0; run < 5; ++run) {
        QProcess process;
        process.start(self, {"--child", QString::fromStdString(file.string())});
        process.waitForFinished(-1);
        double paint = 0, toggle = 0, paintCpu = 0, toggleCpu = 0;
        if (std::sscanf(process.readAllStandardOutput().constData(), "%lf %lf %lf %lf", &paint, &toggle,
                        &paintCpu, &toggleCpu) != 4) {
            std::fprintf(stderr, "the measuring process failed: %s\n",
                         process.readAllStandardError().constData());
            return;
        }
        paints.push_back(paint);
        toggles.push_back(toggle);
        paintsCpu.push_back(paintCpu);
        togglesCpu.push_back(toggleCpu);
    }
    fs::remove(file);
    std::printf("%3d lines: first paint %4.0f ms (CPU %4.0f ms), legend toggle %5.1f ms (CPU %5.1f ms); "
                "medians of 5, wall-clock range %.0f–%.0f ms and %.1f–%.1f ms\n",
                empties * samples, median(paints) * 1e3, median(paintsCpu) * 1e3, median(toggles) * 1e3,
                median(togglesCpu) * 1e3, *std::min_element(paints.begin(), paints.end()) * 1e3,
                *std::max_element(paints.begin(), paints.end()) * 1e3,
                *std::min_element(toggles.begin(), toggles.end()) * 1e3,
                *std::max_element(toggles.begin(), toggles.end()) * 1e3);
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc == 3 && std::string(argv[1]) == "--child")
        return child(argc, argv, argv[2]);
    QCoreApplication app(argc, argv);
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::printf("absorption-area preview (Qt platform: %s, load average: %s)\n",
                platform ? platform : "display", loadAverage().c_str());
    measure(argv[0], 20, 20);
    measure(argv[0], 50, 100);
    measure(argv[0], 2, 3);
    return 0;
}
