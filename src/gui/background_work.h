#pragma once

#include <exception>
#include <functional>

namespace sonavel {

// Runs `work` on a thread of Qt's global pool, then hands its outcome (nothing, or the exception it
// threw) to `done` on the GUI thread. `work` must not touch widgets; `done` must check that the widgets
// it touches still exist. The application waits for unfinished work when it ends.
void runInBackground(std::function<void()> work, std::function<void(std::exception_ptr)> done);

} // namespace sonavel
