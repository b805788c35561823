#include "gui/database_work.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <mutex>

namespace sonavel {
namespace {

std::mutex& databaseMutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

void runDatabaseWork(std::function<void()> work, std::function<void(std::exception_ptr)> done) {
    // The global pool: QCoreApplication waits for its threads before it goes away.
    QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done)] {
        std::exception_ptr failure;
        {
            const std::lock_guard lock(databaseMutex());
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done, failure] { done(failure); }, Qt::QueuedConnection);
    });
}

} // namespace sonavel
