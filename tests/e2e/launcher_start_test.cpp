#include "support/stage_process.h"

#include <gmock/gmock.h>

namespace sonavel::e2e {
namespace {

TEST(LauncherStart, PrintsTheBannerAsAPlainLineAndShowsItsWindow) {
    ChildProcess launcher({}, headlessEnvironment({{"QT_QPA_PLATFORM", "offscreen"}}));
    EXPECT_EQ(launcher.firstLines(1), "SONAVEL 1.2.12\n");
    // The launcher runs its event loop until its window is closed; nothing here closes it.
    EXPECT_FALSE(launcher.ended());
    launcher.stop();
}

TEST(LauncherStart, WithoutADisplayItSaysSo) {
    ChildProcess launcher({}, headlessEnvironment());
    const Finished result = launcher.finish();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, testing::HasSubstr("Błąd: brak ekranu"));
}

} // namespace
} // namespace sonavel::e2e
