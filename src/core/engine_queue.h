#pragma once

#include "core/typesetting.h"
#include "platform/engine.h"

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sonavel {

// One engine task: `runs` runs in a row of `job`, shown as `title` while they run, with their terminal
// output in `logPath` (emptied first unless `keepLog`). Each run is a step of the progress window when
// `counted`; a run whose documents the caller counts itself is only shown. Once the task is done,
// `failure` holds why a run failed (runs after a failed one are not made); empty when all succeeded.
struct EngineTask {
    DocumentKind kind = DocumentKind::ReportCard;
    std::string title;
    EngineJob job;
    int runs = 1;
    std::filesystem::path logPath;
    bool counted = true;
    bool keepLog = false;
    std::string failure = {};
};

// The engine runs of a report, side by side on free cores: at most one engine per core, one at a time
// when oneRunPerDocument(). A task starts as soon as a core is free, also while the program goes on with
// its other steps; waiting for some tasks keeps the others going and the progress window alive.
class EngineQueue {
public:
    using Id = std::size_t;

    // Throws StageError when the engine cannot be started, and std::logic_error when a task that has not
    // ended writes the same log.
    Id add(EngineTask task);
    void wait(const std::vector<Id>& ids);
    // Stops a task that runs or drops one that waits; its runs count as done.
    void cancel(Id id);
    const EngineTask& task(Id id) const { return entries_.at(id).task; }

private:
    struct Entry {
        explicit Entry(EngineTask task) : task(std::move(task)) {}
        EngineTask task;
        std::optional<EngineLog> log;
        std::optional<EngineRun> running;
        int started = 0;
        int ended = 0;
        bool done = false;
    };
    void startWaiting();
    // Notes the runs that ended; whether any did.
    bool noteEnded();
    void end(Entry& entry, int steps);
    std::string runningTitles() const;

    std::deque<Entry> entries_;
};

// The process's one queue (a stage process makes one report).
EngineQueue& engineQueue();

// Whether the environment asks for one engine run per document, one at a time, as the program typeset
// before it gathered the cards into one run (SONAVEL_ONE_RUN_PER_DOCUMENT=1): for a comparison of the
// documents and their time, or should the gathered run ever misbehave.
bool oneRunPerDocument();

} // namespace sonavel
