/*
 * Serializes database work across the whole process by running each piece under one function-local
 * mutex, inside the job that runInBackground hands to the global thread pool.
 */
#include "gui/database_work.h"

#include "gui/background_work.h"

#include <mutex>

namespace sonavel {
namespace {

std::mutex& databaseMutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

void runDatabaseWork(std::function<void()> work, std::function<void(std::exception_ptr)> done) {
    runInBackground(
        [work = std::move(work)] {
            const std::lock_guard lock(databaseMutex());
            work();
        },
        std::move(done));
}

} // namespace sonavel
