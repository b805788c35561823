/*
 * Starts stage processes as QProcess children of this object and counts or waits for them by
 * walking those children. Each child is scheduled for deletion when it finishes or fails to start.
 * findChildren can therefore still return a process that has ended but is not yet deleted, which
 * is why running and waitForAll check its state.
 */
#include "app/stage_processes.h"

#include "platform/log.h"

#include <QProcess>

namespace sonavel {

StageProcesses::StageProcesses(QString program, QObject* parent)
    : QObject(parent), program_(std::move(program)) {}

void StageProcesses::start(const StageRequest& request) {
    auto* process = new QProcess(this);
    process->setProgram(program_);
    QStringList arguments;
    for (const std::string& argument : stageArguments(request))
        arguments << QString::fromStdString(argument);
    process->setArguments(arguments);
    // ForwardedChannels sends the child's output straight to the launcher's own console; nothing
    // is buffered here.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        // A process that fails to start emits no finished signal, so only this case deletes it
        // here; a crash still reaches the finished connection.
        if (error != QProcess::FailedToStart)
            return;
        errorReport("nie można uruchomić procesu etapu " + process->program().toStdString() + ": " +
                    process->errorString().toStdString());
        process->deleteLater();
    });
    process->start();
    // A stage asks through windows, never on the console, so its input ends at once.
    process->closeWriteChannel();
}

int StageProcesses::running() const {
    int count = 0;
    for (const QProcess* process : findChildren<QProcess*>())
        if (process->state() != QProcess::NotRunning)
            ++count;
    return count;
}

void StageProcesses::waitForAll() {
    for (QProcess* process : findChildren<QProcess*>())
        if (process->state() != QProcess::NotRunning)
            process->waitForFinished(-1);
}

} // namespace sonavel
