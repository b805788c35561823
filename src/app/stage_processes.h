#pragma once

#include "app/stage_request.h"

#include <QObject>
#include <QString>

namespace sonavel {

// The stage processes started by the launcher. Each start returns at once; the children write to
// the launcher's console directly and their results are never read.
class StageProcesses : public QObject {
    Q_OBJECT
public:
    // `program` is the executable started for every stage, normally the running one.
    explicit StageProcesses(QString program, QObject* parent = nullptr);

    void start(const StageRequest& request);
    // Stage processes started and not yet ended.
    int running() const;
    // Returns once every stage process has ended; the launcher never stops one.
    void waitForAll();

private:
    QString program_;
};

} // namespace sonavel
