/*
 * Turns a stage's outcome into an exit code, reporting any exception through errorReport and
 * treating StageEnded as a normal end.
 */
#include "platform/stage_end.h"

#include "platform/log.h"

namespace sonavel {

int runStage(const std::function<void()>& stage) {
    try {
        stage();
        return 0;
    } catch (const StageEnded&) {
        return 0;
    } catch (const std::exception& error) {
        errorReport(error.what());
    } catch (...) {
        errorReport("nieznany błąd");
    }
    return 1;
}

} // namespace sonavel
