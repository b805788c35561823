#pragma once

#include <string>

namespace sonavel {

// Shows a stage's error report in a message box ("Błąd etapu") and waits until the operator closes
// it: an operator who started the program from a desktop icon sees no console. The stage process
// installs it as the error report viewer when it shows real windows.
void showErrorBox(const std::string& message);

} // namespace sonavel
