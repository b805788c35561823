/*
 * Runs a report's engine tasks several at a time and follows each task's runs until it is done.
 * add appends a task and starts whatever free slots allow; wait loops over startWaiting and
 * noteEnded, sleeping 10 ms between polls and refreshing the progress window every 100 ms. end
 * advances a task's count of ended runs and drops its log once every run ended. Entries sit in a
 * deque and are only appended, so an Id, the entry's index, keeps pointing at its task.
 */
#include "core/engine_queue.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace sonavel {

namespace {

std::string runFailure(const EngineOutcome& outcome) {
    // The engine's own first error wins; the signal and exit-code texts only stand in when it gave
    // none.
    if (!outcome.firstError.empty())
        return outcome.firstError;
    if (outcome.signal != 0)
        return "program lualatex został przerwany sygnałem " + std::to_string(outcome.signal);
    return "program lualatex zakończył się kodem wyjścia " + std::to_string(outcome.exitCode) +
           " bez komunikatu o błędzie";
}

} // namespace

bool oneRunPerDocument() {
    const char* value = std::getenv("SONAVEL_ONE_RUN_PER_DOCUMENT");
    return value != nullptr && std::string_view(value) == "1";
}

EngineQueue::Id EngineQueue::add(EngineTask task) {
    // Two runs writing one log would mix their output, and a run's first error could be the other's.
    for (const Entry& entry : entries_)
        if (!entry.done && entry.task.logPath == task.logPath)
            throw std::logic_error("dwa przebiegi programu lualatex piszą naraz do " + task.logPath.string());
    entries_.emplace_back(std::move(task));
    startWaiting();
    return entries_.size() - 1;
}

void EngineQueue::wait(const std::vector<Id>& ids) {
    using namespace std::chrono_literals;
    auto lastRefresh = std::chrono::steady_clock::now();
    while (true) {
        startWaiting();
        if (std::all_of(ids.begin(), ids.end(), [&](Id id) { return entries_.at(id).done; }))
            return;
        // When a run ended its slot is filled and the done test repeated at once, without the
        // sleep.
        if (noteEnded())
            continue;
        std::this_thread::sleep_for(10ms);
        if (std::chrono::steady_clock::now() - lastRefresh >= 100ms) {
            typesettingProgress().refresh();
            lastRefresh = std::chrono::steady_clock::now();
        }
    }
}

void EngineQueue::cancel(Id id) {
    Entry& entry = entries_.at(id);
    if (entry.done)
        return;
    // The remaining runs, the one under way included, count as ended at once: runs 3 with 1 ended
    // gives two steps, and the task is done.
    entry.running.reset();
    entry.task.failure = "przerwano";
    end(entry, entry.task.runs - entry.ended);
}

void EngineQueue::startWaiting() {
    // hardware_concurrency may report 0, so at least one slot is kept.
    const std::size_t slots = oneRunPerDocument() ? 1 : std::max(1u, std::thread::hardware_concurrency());
    std::size_t running = 0;
    for (const Entry& entry : entries_)
        running += entry.running ? 1 : 0;
    for (Entry& entry : entries_) {
        if (running >= slots)
            return;
        if (entry.done || entry.running)
            continue;
        // The log is created once per task and kept for its later runs, until end drops it.
        if (!entry.log)
            entry.log.emplace(entry.task.logPath, entry.task.keepLog);
        ++entry.started;
        entry.running.emplace(entry.task.job, *entry.log);
        ++running;
        if (entry.task.counted)
            typesettingProgress().begin(entry.task.kind, runningTitles());
        else
            typesettingProgress().show(runningTitles());
    }
}

bool EngineQueue::noteEnded() {
    bool ended = false;
    for (Entry& entry : entries_) {
        if (!entry.running)
            continue;
        const std::optional<EngineOutcome> outcome = entry.running->poll();
        if (!outcome)
            continue;
        entry.running.reset();
        ended = true;
        if (outcome->failed()) {
            entry.task.failure = runFailure(*outcome);
            // A run after a failed one would only repeat its error; its steps count as done.
            end(entry, entry.task.runs - entry.ended);
        } else {
            end(entry, 1);
        }
    }
    return ended;
}

void EngineQueue::end(Entry& entry, int steps) {
    for (int step = 0; step < steps; ++step) {
        ++entry.ended;
        if (entry.task.counted)
            typesettingProgress().end(entry.task.kind);
    }
    entry.done = entry.ended >= entry.task.runs;
    if (entry.done)
        entry.log.reset();
}

std::string EngineQueue::runningTitles() const {
    std::string titles;
    for (const Entry& entry : entries_)
        if (entry.running)
            titles += (titles.empty() ? "" : ", ") + entry.task.title;
    return titles;
}

EngineQueue& engineQueue() {
    static EngineQueue queue;
    return queue;
}

} // namespace sonavel
