#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace sonavel {

// "<pid>: <text>" on standard output, flushed at once so that the launcher's console shows the
// lines of several stage processes in the order they happened.
void logLine(std::string_view text);

// A console line without the process id (banner, job name, "Cell not found", client lines).
void plainLine(std::string_view text);

// The error report of a stage: "<pid>: Błąd: <message>" on standard error, flushed; every further
// line of a message of several lines gets the process id too. Then the message goes to the viewer,
// when one is set.
void errorReport(std::string_view message);

// Shows error reports to a person besides the console (a message box in a stage started from a
// desktop, whose console nobody may be watching). An empty function removes the viewer.
void setErrorReportViewer(std::function<void(const std::string& message)> viewer);

} // namespace sonavel
