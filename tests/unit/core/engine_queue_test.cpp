// The engine queue: runs side by side, a failed run ends its task, a cancelled one stops at once.

#include "core/engine_queue.h"
#include "platform/files.h"
#include "support/pipeline_support.h"
#include "support/stage_process.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace sonavel {
namespace {

namespace fs = std::filesystem;

TEST(EngineQueue, AFailedRunEndsItsTaskACancelledOneStopsAndTheOthersGoOn) {
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "the held run takes the only core";
    test::TempFolder folder;
    // The stub engine: "held" runs until it is stopped, "broken" fails, the others write their PDF.
    const auto environment = e2e::stubEngine(folder.path() / "bin",
                                             "case \"$*\" in *held.tex) while :; do sleep 0.05; done;; esac");
    test::EnvironmentGuard path("PATH", environment.at("PATH").toStdString());
    test::EnvironmentGuard fail("SONAVEL_STUB_FAIL", "broken");
    const fs::path out = folder.path();
    const auto task = [&](const std::string& name) {
        return EngineTask{DocumentKind::MainReport, name, EngineJob{out, name + ".tex", out, name}, 2,
                          out / (name + ".out")};
    };

    EngineQueue queue;
    const EngineQueue::Id held = queue.add(task("held"));
    const EngineQueue::Id broken = queue.add(task("broken"));
    const EngineQueue::Id fine = queue.add(task("fine"));
    queue.wait({broken, fine});

    EXPECT_EQ(queue.task(broken).failure, (out / "broken.tex").string() + ":1: Stub failure: broken");
    EXPECT_EQ(readFileBytes(out / "broken.out"), (out / "broken.tex").string() + ":1: Stub failure: broken\n")
        << "the second run after a failed one is not made";
    EXPECT_EQ(queue.task(fine).failure, "");
    EXPECT_TRUE(isCompletePdf(out / "fine.pdf"));
    EXPECT_FALSE(fs::exists(out / "held.pdf"));

    // While "held" runs, no other task may write its log.
    EngineTask sameLog = task("other");
    sameLog.logPath = out / "held.out";
    EXPECT_THROW(queue.add(sameLog), std::logic_error);

    queue.cancel(held);
    queue.wait({held});
    EXPECT_EQ(queue.task(held).failure, "przerwano");
}

} // namespace
} // namespace sonavel
