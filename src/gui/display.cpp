/*
 * Decides, before Qt starts, whether windows can appear. On Linux, any of the platform or display
 * variables is enough. Otherwise a scripted run is switched to the offscreen platform, and any
 * other run reports the problem and fails.
 */
#include "gui/display.h"

#include "platform/log.h"

#include <cstdlib>

namespace sonavel {

bool environmentSet(const char* name) {
    const char* value = std::getenv(name);
    // A variable that is set to the empty string counts as unset.
    return value != nullptr && *value != '\0';
}

bool prepareDisplay(bool scripted, const std::string& whatFails) {
#if defined(__linux__)
    if (environmentSet("QT_QPA_PLATFORM") || environmentSet("DISPLAY") || environmentSet("WAYLAND_DISPLAY"))
        return true;
    if (scripted) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return true;
    }
    errorReport("brak ekranu (zmienne DISPLAY i WAYLAND_DISPLAY są puste): " + whatFails);
    return false;
#else
    (void)scripted;
    (void)whatFails;
    return true;
#endif
}

} // namespace sonavel
