#include "support/stage_process.h"

#include <gmock/gmock.h>

namespace sonavel::e2e {
namespace {

TEST(LauncherStart, PrintsTheBannerAsAPlainLineAndShowsItsWindow) {
    ChildProcess launcher({}, headlessEnvironment({{"QT_QPA_PLATFORM", "offscreen"}}));
    QProcess& process = launcher.process();
    while (!process.canReadLine() && process.waitForReadyRead(-1)) {
    }
    EXPECT_EQ(process.readLine().toStdString(), "SONAVEL 1.2.12\n");
    // The launcher runs its event loop until its window is closed; nothing here closes it.
    EXPECT_FALSE(process.waitForFinished(0));
    process.kill();
    process.waitForFinished(-1);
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
