/*
 * Exercises PreviewProcesses with real child processes: each `open` must launch the given program
 * on a JSON data file that it creates under TMPDIR with the sonavel-podglad- prefix.
 * `waitUntilClosed` must block until every child has ended, and it must delete the data files
 * before it returns. A program that cannot be launched must throw StageError and leave no data
 * file. The fixture points TMPDIR at its own subfolder and restores the earlier value afterwards,
 * so these checks see only the files this test caused. A last test writes and reads preview files
 * directly and checks that each malformed file gives an error naming both the file and what is
 * wrong.
 */
#include "chamber/preview_processes.h"
#include "platform/files.h"
#include "platform/stage_end.h"
#include "support/chamber_files.h"
#include "support/temp_folder.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <gmock/gmock.h>
#include <thread>

// Real child processes stand in for the preview: a script that keeps a copy of its data file and
// stays open until the test lets it end.
namespace sonavel::reverb_chamber {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempFolder;

const char* fakePreview = R"(#!/bin/sh
[ "$1" = --preview ] || exit 3
cp "$2" "$SONAVEL_TEST_DIR/copy-$$.json"
echo "$2" > "$SONAVEL_TEST_DIR/file-$$"
while [ ! -e "$SONAVEL_TEST_DIR/close" ]; do sleep 0.02; done
)";

// Looks only at the folder itself, not subfolders, in directory_iterator order, which is
// unspecified; callers therefore count the results, compare them unordered, or pick any one.
std::vector<fs::path> filesStartingWith(const fs::path& folder, const std::string& prefix) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(prefix))
            found.push_back(entry.path());
    return found;
}

class PreviewProcessesTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(temporary_);
        // Saving whether TMPDIR was set at all lets TearDown restore it exactly: it unsets the
        // variable instead of leaving an empty value when there was none before.
        const char* tmp = std::getenv("TMPDIR");
        previousTmp_ = tmp ? std::optional<std::string>(tmp) : std::nullopt;
        ::setenv("TMPDIR", temporary_.c_str(), 1);
        ::setenv("SONAVEL_TEST_DIR", folder_.path().c_str(), 1);
        script_ = folder_.write("podglad.sh", fakePreview);
        // owner_all includes the execute bit; without it the launch would fail just as in the
        // not-found test.
        fs::permissions(script_, fs::perms::owner_all);
    }
    void TearDown() override {
        if (previousTmp_)
            ::setenv("TMPDIR", previousTmp_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        ::unsetenv("SONAVEL_TEST_DIR");
    }

    // Waits until `count` previews have copied their data.
    void waitForCopies(std::size_t count) {
        // Polls up to 1000 times at 10 ms, about 10 s, for the file- markers; the ASSERT after the
        // loop then reports how many previews had started.
        for (int i = 0; i < 1000 && filesStartingWith(folder_.path(), "file-").size() < count; ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_EQ(filesStartingWith(folder_.path(), "file-").size(), count);
    }

    TempFolder folder_;
    // Members initialise in declaration order; folder_ comes first, so its path already exists
    // when this line runs.
    fs::path temporary_ = folder_.path() / "tmp";
    fs::path script_;
    std::optional<std::string> previousTmp_;
};

TEST_F(PreviewProcessesTest, EachPreviewGetsItsDataAndTheStageWaitsUntilAllAreClosed) {
    const PreviewData first{"probka", {{test::everyBand(1.5), test::everyBand(-0.25)}}};
    const PreviewData second{"probkaLudzie", {{test::everyBand(14.542448979591835)}}};
    PreviewProcesses previews(script_);
    previews.open(first);
    previews.open(second);
    waitForCopies(2);

    std::vector<std::string> copies;
    for (const fs::path& copy : filesStartingWith(folder_.path(), "copy-"))
        copies.push_back(readFileBytes(copy));
    EXPECT_THAT(copies, testing::UnorderedElementsAre(previewFileText(first), previewFileText(second)));
    // Both previews carry a matrix A with one row, so the size is 1 whichever data file the
    // iterator yields first.
    EXPECT_EQ(readPreviewFile(filesStartingWith(temporary_, "sonavel-podglad-").at(0)).A.size(), 1u);
    for (const fs::path& file : filesStartingWith(temporary_, "sonavel-podglad-"))
        EXPECT_EQ(file.extension(), ".json");

    // The wait runs on another thread so the test can first check that it is still blocked, then
    // release it.
    auto waiting = std::async(std::launch::async, [&] { previews.waitUntilClosed(); });
    EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout) << "both previews are still open";
    // One "close" file ends both scripts' loops, since each polls for the same path.
    folder_.write("close", "");
    EXPECT_EQ(waiting.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(filesStartingWith(temporary_, "sonavel-podglad-").empty()) << "data files deleted at the end";
}

TEST_F(PreviewProcessesTest, APreviewThatCannotStartIsAnErrorAndLeavesNoFile) {
    // Nothing by this name is created in the folder, so the launch fails.
    PreviewProcesses previews(folder_.path() / "brak-programu");
    EXPECT_THAT(
        [&] {
            previews.open({"probka", {}});
        },
        testing::ThrowsMessage<StageError>(testing::HasSubstr("nie można uruchomić podglądu chłonności")));
    EXPECT_TRUE(filesStartingWith(temporary_, "sonavel-podglad-").empty());
    // Must return at once, with no child started; otherwise the test would hang here.
    previews.waitUntilClosed();
}

// The values include 1e-300 and a 17-significant-digit number, so equality after reading back
// requires the text to keep every bit of each double.
TEST(PreviewFile, RoundTripsTheMatrixAndNamesAMalformedFile) {
    TempFolder folder;
    const PreviewData data{"probka",
                           {{test::everyBand(0.1), test::everyBand(1e-300)},
                            {test::everyBand(-3.25), test::everyBand(14.542448979591835)}}};
    writePreviewFile(folder.path() / "a.json", data);
    EXPECT_EQ(readPreviewFile(folder.path() / "a.json"), data);

    const std::pair<const char*, const char*> broken[] = {
        {"{", "to nie jest poprawny JSON"},
        {R"({"group": "probka"})", "oczekiwano obiektu"},
        {R"({"group": "probka", "A": [[[1, 2]]]})", "nie jest listą 18 liczb"},
        {R"({"group": "probka", "A": [[[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,"x"]]]})",
         "\"x\" nie jest liczbą"},
        {R"({"group": "probka", "A": [1]})", "wiersz macierzy nie jest listą"},
    };
    for (const auto& [text, message] : broken) {
        // Each case writes over the same zly.json, so every error must name that path together
        // with its own message.
        const fs::path file = folder.write("zly.json", text);
        EXPECT_THAT([&] { readPreviewFile(file); },
                    testing::ThrowsMessage<StageError>(
                        testing::AllOf(testing::HasSubstr(file.string()), testing::HasSubstr(message))))
            << text;
    }
}

} // namespace
} // namespace sonavel::reverb_chamber
