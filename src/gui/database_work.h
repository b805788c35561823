#pragma once

#include <exception>
#include <functional>

namespace sonavel {

// Runs database work off the GUI thread, so that windows stay responsive while the server answers,
// and then hands its outcome (nothing, or the exception it threw) to `done` on the GUI thread.
// Pieces of work run one at a time in the whole process, since its one connection must not be used
// by two threads at once. `work` must not touch widgets. The application waits for unfinished work
// when it ends.
void runDatabaseWork(std::function<void()> work, std::function<void(std::exception_ptr)> done);

} // namespace sonavel
