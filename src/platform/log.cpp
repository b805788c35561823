#include "platform/log.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace sonavel {
namespace {

void writeLine(std::FILE* stream, std::string_view prefix, std::string_view text) {
    std::string line;
    line.reserve(prefix.size() + text.size() + 1);
    line.append(prefix).append(text).push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

std::string pidPrefix() {
    return std::to_string(::getpid()) + ": ";
}

std::function<void(const std::string&)>& viewer() {
    static std::function<void(const std::string&)> installed;
    return installed;
}

} // namespace

void logLine(std::string_view text) {
    writeLine(stdout, pidPrefix(), text);
}

void plainLine(std::string_view text) {
    writeLine(stdout, {}, text);
}

void errorReport(std::string_view message) {
    std::fflush(stdout);
    // Lines of several processes interleave on the launcher's console: each keeps its process id.
    const std::string prefix = pidPrefix();
    std::string report = prefix + "Błąd: ";
    for (char c : message) {
        report += c;
        if (c == '\n')
            report += prefix;
    }
    writeLine(stderr, {}, report);
    if (viewer()) {
        try {
            viewer()(std::string(message));
        } catch (...) {
            // The report is on the console already; a viewer that fails must not hide it.
        }
    }
}

void setErrorReportViewer(std::function<void(const std::string& message)> newViewer) {
    viewer() = std::move(newViewer);
}

} // namespace sonavel
