#pragma once

// Tests of windows wait for what the window does off its thread with the event loop running, as the
// program's own loop runs it, and never for a fixed time.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace sonavel::test {

// Keeps the event loop running until the condition holds or 30 s pass; whether it holds.
inline bool waitUntil(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

} // namespace sonavel::test
