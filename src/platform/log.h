#pragma once

#include <string_view>

namespace sonavel {

// "<pid>: <text>" on standard output, flushed at once so that the launcher's console shows the
// lines of several stage processes in the order they happened.
void logLine(std::string_view text);

// A console line without the process id (banner, job name, "Cell not found", client lines).
void plainLine(std::string_view text);

// The error report of a stage: "<pid>: Błąd: <message>" on standard error, flushed.
void errorReport(std::string_view message);

} // namespace sonavel
