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

} // namespace

void logLine(std::string_view text) {
    writeLine(stdout, pidPrefix(), text);
}

void plainLine(std::string_view text) {
    writeLine(stdout, {}, text);
}

void errorReport(std::string_view message) {
    std::fflush(stdout);
    writeLine(stderr, pidPrefix() + "Błąd: ", message);
}

} // namespace sonavel
