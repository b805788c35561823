#include "gui/background_work.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace sonavel {

void runInBackground(std::function<void()> work, std::function<void(std::exception_ptr)> done) {
    // The global pool: QCoreApplication waits for its threads before it goes away.
    QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done)] {
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done, failure] { done(failure); }, Qt::QueuedConnection);
    });
}

} // namespace sonavel
