#pragma once

#include <string>

namespace sonavel {

// Whether the environment variable holds any text.
bool environmentSet(const char* name);

// Qt aborts when it finds no display; say plainly what is missing instead, ending with `whatFails`
// ("okien nie można pokazać"). A scripted run needs no display and gets the offscreen platform.
bool prepareDisplay(bool scripted, const std::string& whatFails);

} // namespace sonavel
