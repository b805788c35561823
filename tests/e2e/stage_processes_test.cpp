/*
 * Runs stage processes as real children and checks how they report. Two stage-1 runs go side by
 * side, each answered through its own pipe and each tagging its log with its own pid. Malformed
 * command lines and a stage with neither answers nor a display must each exit with 1 and a
 * pid-prefixed error.
 */
#include "platform/files.h"
#include "support/stage_process.h"

#include <gmock/gmock.h>

namespace sonavel::e2e {
namespace {
namespace fs = std::filesystem;
using testing::HasSubstr;

// A headless environment whose stage reads its dialog answers from the given file.
QProcessEnvironment answering(const fs::path& answers) {
    return headlessEnvironment({{"SONAVEL_ANSWERS", QString::fromStdString(answers.string())}});
}

TEST(StageProcesses, RunSideBySideEachWithItsOwnPidInItsLogLines) {
    TempFolder test;
    const fs::path resources = copyTubeResources(test.path());
    // Long, distinct folder names: a torn lastPath.txt would show as a mix of the two.
    const fs::path first = test.path() / ("pierwszy " + std::string(200, 'a'));
    const fs::path second = test.path() / ("drugi " + std::string(200, 'b'));
    fs::create_directories(first);
    fs::create_directories(second);
    // Both answer files are made as pipes before either stage starts.
    makeAnswerPipe(test.path() / "first.json");
    makeAnswerPipe(test.path() / "second.json");

    // Both stages start and wait for their answers, so both are running at once.
    ChildProcess a(tubeStage(1, resources), answering(test.path() / "first.json"));
    ChildProcess b(tubeStage(1, resources), answering(test.path() / "second.json"));
    // Answers go to the second stage first, the reverse of start order, so the stages are not just
    // run one after the other.
    feedAnswerPipe(test.path() / "second.json",
                   R"([{"dialog": "folder", "answer": ")" + second.string() + "\"}]", b);
    feedAnswerPipe(test.path() / "first.json",
                   R"([{"dialog": "folder", "answer": ")" + first.string() + "\"}]", a);
    const Finished resultA = a.finish();
    const Finished resultB = b.finish();

    EXPECT_NE(a.pid(), b.pid());
    EXPECT_EQ(resultA.exitCode, 0) << resultA.err;
    EXPECT_EQ(resultB.exitCode, 0) << resultB.err;
    // Each output must be exactly one line carrying its own pid, so no line of one stage lands in
    // the other's output.
    EXPECT_EQ(resultA.out, std::to_string(a.pid()) + ": Koniec\n");
    EXPECT_EQ(resultB.out, std::to_string(b.pid()) + ": Koniec\n");
    EXPECT_TRUE(fs::exists(first / "resultsSheet.xlsm"));
    EXPECT_TRUE(fs::exists(second / "resultsSheet.xlsm"));
    // lastPath.txt must hold one whole path, whichever stage wrote it last.
    EXPECT_THAT(readFileBytes(resources / "lastPath.txt"), testing::AnyOf(first.string(), second.string()));
}

TEST(StageProcesses, MalformedStageArgumentsAreReported) {
    struct Case {
        QStringList arguments;
        const char* message;
    };
    // Each malformed command line, paired with the message its stage must print after "<pid>:
    // Błąd: ".
    const Case cases[] = {
        {{"--stage", "4", "--kind", "tube"}, R"(nieznany etap "4")"},
        {{"--stage", "1", "--kind", "rura", "--resources", "/x"}, R"(nieznany rodzaj pomiaru "rura")"},
        {{"--stage", "1", "--kind", "tube"}, "etap 1 wymaga folderu zasobów"},
        {{"--stage", "2"}, "proces etapu nie otrzymał rodzaju pomiaru"},
        {{"--stage", "2", "--kind"}, "niepełne argumenty procesu etapu: brak wartości po --kind"},
        {{"--stage", "2", "--kind", "tube", "--folder", "/x"}, "nieznany argument procesu etapu: --folder"},
    };
    for (const Case& c : cases) {
        ChildProcess stage(c.arguments, headlessEnvironment());
        const Finished result = stage.finish();
        EXPECT_EQ(result.exitCode, 1) << c.message;
        EXPECT_THAT(result.err, HasSubstr(std::to_string(stage.pid()) + ": Błąd: " + c.message));
    }
}

// Without SONAVEL_ANSWERS the stage needs real dialogs, and the headless environment gives it no
// display, so it must exit with 1 and say so.
TEST(StageProcesses, AStageWithoutAnswersNeedsADisplayAndSaysSo) {
    TempFolder test;
    ChildProcess stage(tubeStage(1, copyTubeResources(test.path())), headlessEnvironment());
    const Finished result = stage.finish();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, HasSubstr(std::to_string(stage.pid()) + ": Błąd: brak ekranu"));
}

} // namespace
} // namespace sonavel::e2e
