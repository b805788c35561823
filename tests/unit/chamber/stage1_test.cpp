/*
 * Runs stage 1 of the chamber kind (main) inside the test process. Each test builds its own
 * temporary resource folder and series folder. Dialogs are answered from a JSON answer file
 * through ScriptedDialogs, and previews are only recorded; both are installed globally in SetUp or
 * run and removed in TearDown. run() writes the answers, captures stdout, strips the process-id
 * prefix from each log line and returns the text of any exception other than StageEnded. Tests
 * then check that text, the log, the files in the series, lastPath.txt and the recorded previews.
 * Subclasses replay a complete first run (ChamberStage1Again) or copy in the shipped computing
 * templates and input maps (ChamberStage1Templates). A hook in WaitingDialogs runs code while an
 * integer question waits.
 */
#include "chamber/prepare_stage.h"
#include "chamber/preview_processes.h"
#include "chamber/result_cells.h"
#include "chamber/template_inputs.h"
#include "core/text_rules.h"
#include "platform/files.h"
#include "platform/job_lock.h"
#include "platform/scripted_dialogs.h"
#include "platform/stage_end.h"
#include "support/chamber_files.h"
#include "support/temp_folder.h"
#include "support/whole_files.h"
#include "workbook/workbook.h"
#include "workbook/xlsx_values.h"

#include <csignal>
#include <cstring>
#include <functional>
#include <gmock/gmock.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <zip.h>

// Stage 1 of the chamber kind in this process: dialogs answered from an answer file, previews
// recorded instead of started. The real processes are the end-to-end tests' part.
namespace sonavel::reverb_chamber {
namespace {
namespace fs = std::filesystem;
using test::climateFile;
using test::commaNumber;
using test::lines;
using test::TempFolder;
using test::timeFile;
using testing::HasSubstr;

// Keeps every PreviewData the stage opens, and records how many had been opened when the stage
// asked to wait. A test can thus tell whether the wait came after the last open.
class RecordingPreviews final : public Previews {
public:
    std::vector<PreviewData> opened;
    std::size_t closedAfter = 0; // previews opened when waitUntilClosed was last called

    void open(const PreviewData& data) override { opened.push_back(data); }
    // If the stage waited before its last open, closedAfter stays below opened.size(), and the
    // tests catch that.
    void waitUntilClosed() override { closedAfter = opened.size(); }
};

// The names in a folder.
std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// written() reports names in this order, so tests compare against this whole list or against its
// first four entries.
const std::vector<std::string> seriesFiles{
    "resultsSheet.xlsm",       "pusta.txt",       "probka.txt",       "dane.txt",
    "resultsSheetLudzie.xlsm", "pustaLudzie.txt", "probkaLudzie.txt", "daneLudzie.txt"};

// The answer to one integer dialog of the stage, with the request it must be.
std::string integer(const std::string& prompt, int max, const std::string& answer) {
    // The prompt and the answer are pasted into the JSON unescaped, so a prompt must not contain a
    // quote. The answer is raw JSON, so passing "null" gives a cancelled question.
    return R"({"dialog": "integer", "title": "Dane", "prompt": ")" + prompt + R"(", "min": 1, "max": )" +
           std::to_string(max) + R"(, "answer": )" + answer + "}";
}

// The answers of an answer file, and what happens around the stage while one integer question waits:
// `whileAsked` runs with its prompt before it is answered.
class WaitingDialogs final : public Dialogs {
public:
    // whileAsked may be empty; askInteger checks it before calling.
    WaitingDialogs(const fs::path& answers, std::function<void(const std::string&)> whileAsked)
        : answers_(answers), whileAsked_(std::move(whileAsked)) {}

    // Every method except askInteger passes straight through to the scripted answers, so the order
    // of entries in the answer file must match the order in which the stage asks.
    std::string openFile(const FileRequest& request) override { return answers_.openFile(request); }
    std::vector<std::string> openFiles(const FileRequest& request) override {
        return answers_.openFiles(request);
    }
    std::string chooseFolder(const std::string& start) override { return answers_.chooseFolder(start); }
    bool askYesNo(const std::string& title, const std::string& question) override {
        return answers_.askYesNo(title, question);
    }
    std::optional<int> askInteger(const std::string& title, const std::string& prompt, int min,
                                  int max) override {
        // The hook runs before the answer is taken, that is, while the stage is still blocked on
        // this question.
        if (whileAsked_)
            whileAsked_(prompt);
        return answers_.askInteger(title, prompt, min, max);
    }
    std::optional<MeasurementTexts> confirmMeasurement(const MeasurementTexts& proposed) override {
        return answers_.confirmMeasurement(proposed);
    }
    EntryChoice chooseEntry(const std::vector<std::string>& rows, const std::string& entry) override {
        return answers_.chooseEntry(rows, entry);
    }

private:
    ScriptedDialogs answers_;
    std::function<void(const std::string&)> whileAsked_;
};

// A resource folder with both templates and a series of two empty-chamber and three sample
// measurements (and two with people when asked), each with times and climate of its own.
class ChamberStage1 : public testing::Test {
protected:
    void SetUp() override {
        // run and TearDown restore this directory because main may change the current one.
        previous_ = fs::current_path();
        resources_ = folder_.path() / "reverbChamberAbs";
        series_ = folder_.path() / "seria 7";
        // The templates are plain text; the stage copies them byte for byte, so read() can check
        // which one reached the series.
        folder_.write("reverbChamberAbs/excel/resultsSheet.xlsm", "szablon");
        folder_.write("reverbChamberAbs/excel/resultsSheetLudzie.xlsm", "szablon z ludźmi");
        // This becomes the start of the first folder dialog, which folderAnswer expects.
        folder_.write("reverbChamberAbs/lastPath.txt", "/poprzednia seria");
        addMeasurements("pusta", 2, 6.0, 20.0);
        addMeasurements("probka", 3, 3.0, 21.0);
        // The raw pointer is taken before installPreviews takes ownership. It stays valid until
        // TearDown installs nullptr.
        auto owned = std::make_unique<RecordingPreviews>();
        previews_ = owned.get();
        installPreviews(std::move(owned));
    }
    void TearDown() override {
        // Clearing the global dialogs and previews keeps them from reaching the next test.
        installDialogs(nullptr);
        installPreviews(nullptr);
        fs::current_path(previous_);
    }

    // Measurement k (from 1) of the group: times `time` + k/10, temperature `temperature` + k/3.
    void addMeasurements(const std::string& group, int count, double time, double temperature) {
        // For addMeasurements("pusta", 2, 6.0, 20.0): folder "pomiar 1" gets times 6.1,
        // temperatures 20.333… and 20.0, and humidity 41; folder "pomiar 2" gets times 6.2,
        // temperatures 20.666… and 20.0, and humidity 42.
        for (int k = 1; k <= count; ++k) {
            const std::string folder = "seria 7/" + group + "/pomiar " + std::to_string(k);
            // Each measurement's time file has its own name (Untitled1.txt, Untitled2.txt, …), so
            // copies can be told apart.
            folder_.write(folder + "/Untitled" + std::to_string(k) + ".txt", timeFile(time + k / 10.0));
            folder_.write(folder + "/meteo.txt",
                          climateFile({commaNumber(temperature + k / 3.0), commaNumber(temperature)},
                                      {std::to_string(40 + k)}));
        }
    }

    // Runs the stage with the answers ($SERIES stands for the series folder); the log lines
    // without their process id and the error report, if any.
    std::string run(std::string answers) {
        // Replaces every "$SERIES" (7 characters) with the series path, searching again from the
        // start after each replacement.
        for (std::size_t at; (at = answers.find("$SERIES")) != std::string::npos;)
            answers.replace(at, 7, series_.string());
        folder_.write("answers.json", answers);
        // A new WaitingDialogs is built on every run and copies whileAsked_ as it stands, so a
        // test must set the hook before calling run.
        installDialogs(std::make_unique<WaitingDialogs>(folder_.path() / "answers.json", whileAsked_));
        // Every exception is caught below, so GetCapturedStdout is always reached and the capture
        // is always closed.
        testing::internal::CaptureStdout();
        std::string error;
        try {
            // StageEnded is the stage's normal end and leaves the error empty; any other
            // exception's text becomes the result.
            main(resources_.string());
        } catch (const StageEnded&) {
        } catch (const std::exception& e) {
            error = e.what();
        }
        fs::current_path(previous_);
        // The stage prefixes its log lines with this process's id and ": "; lines without the
        // prefix are kept as they are.
        const std::string prefix = std::to_string(::getpid()) + ": ";
        log_.clear();
        for (std::string line : lines(testing::internal::GetCapturedStdout()))
            log_.push_back(line.starts_with(prefix) ? line.substr(prefix.size()) : line);
        return error;
    }

    // What the scan returns for the group, in its order.
    std::vector<ChamberMeasurement> scanned(const std::string& group) {
        // The scan logs lines of its own; they are captured and dropped so they do not mix into
        // the test output.
        testing::internal::CaptureStdout();
        auto measurements = loadDataFromDirectory((series_ / group).string());
        testing::internal::GetCapturedStdout();
        // A scan that fails gives an empty list.
        return measurements.value_or(std::vector<ChamberMeasurement>{});
    }

    // Only the names in seriesFiles count, so the lock file, the group folders and any other file
    // are ignored.
    std::vector<std::string> written() const {
        std::vector<std::string> names;
        for (const std::string& name : seriesFiles)
            if (fs::exists(series_ / name))
                names.push_back(name);
        return names;
    }

    std::string read(const std::string& name) const { return readFileBytes(series_ / name); }

    TempFolder folder_;
    fs::path previous_;
    fs::path resources_;
    fs::path series_;
    RecordingPreviews* previews_ = nullptr;
    std::vector<std::string> log_;
    std::function<void(const std::string&)> whileAsked_;
};

// "start" must equal the content SetUp wrote to lastPath.txt.
const std::string folderAnswer = R"({"dialog": "folder", "start": "/poprzednia seria", "answer": "$SERIES"})";
// Later runs start in the series folder that the first one kept in lastPath.txt.
const std::string againAnswer = R"({"dialog": "folder", "start": "$SERIES", "answer": "$SERIES"})";
const std::string noPeople = "Nie znaleziono folderu 'probkaLudzie' -> fotele = False";
const std::string emptyPrompt = "Numer pomiaru pustej komory: ";
const std::string samplePrompt = "Numer pomiaru z próbką: ";
const std::string peoplePrompt = "Numer pomiaru z próbką i ludźmi: ";

TEST_F(ChamberStage1, WritesTheChosenPairAndOpensOnePreviewOfEveryPairing) {
    EXPECT_EQ(run("[" + folderAnswer + ", " + integer(emptyPrompt, 2, "2") + ", " +
                  integer(samplePrompt, 3, "1") + "]"),
              "");
    // With no probkaLudzie folder, the stage logs that it runs without people before its end line.
    EXPECT_EQ(log_, (std::vector<std::string>{noPeople, "Koniec"}));
    // The chosen series folder is saved for the next run's folder dialog.
    EXPECT_EQ(readFileBytes(resources_ / "lastPath.txt"), series_.string());
    EXPECT_EQ(written(),
              (std::vector<std::string>{"resultsSheet.xlsm", "pusta.txt", "probka.txt", "dane.txt"}));

    const auto empties = scanned("pusta");
    const auto samples = scanned("probka");
    EXPECT_EQ(read("resultsSheet.xlsm"), "szablon");
    // Answers count from 1 in scan order, so answer "2" is empties[1].
    EXPECT_EQ(read("pusta.txt"), readFileBytes(empties[1].timeFilePath));
    EXPECT_EQ(read("probka.txt"), readFileBytes(samples[0].timeFilePath));
    // Each temperature and humidity is written in its shortest round-trip text, one "name value"
    // line each, ending with a newline.
    EXPECT_EQ(read("dane.txt"), "tpusta " + shortestNumberText(empties[1].temperature) + "\nwpusta " +
                                    shortestNumberText(empties[1].humidity) + "\ntprobka " +
                                    shortestNumberText(samples[0].temperature) + "\nwprobka " +
                                    shortestNumberText(samples[0].humidity) + "\n");

    ASSERT_EQ(previews_->opened.size(), 1u);
    // The preview holds the matrix of all empty-chamber measurements against all sample
    // measurements, not only the chosen pair.
    EXPECT_EQ(previews_->opened[0], (PreviewData{"probka", absorptionMatrix(empties, samples)}));
    EXPECT_EQ(previews_->closedAfter, 1u) << "the stage returns once its previews are closed";
}

TEST_F(ChamberStage1, ClimateSummaryHoldsTheShortestNumberTexts) {
    // 20,0 / 21,7 / 22,6 average to 21.433333333333337 in double precision; 21,0 stays 21.0.
    fs::remove_all(series_);
    folder_.write("seria 7/pusta/p/Untitled.txt", timeFile(5.0));
    folder_.write("seria 7/pusta/p/meteo.txt", climateFile({"21,0"}, {"45"}));
    folder_.write("seria 7/probka/s/Untitled.txt", timeFile(2.0));
    folder_.write("seria 7/probka/s/meteo.txt", climateFile({"20,0", "21,7", "22,6"}, {"50,5"}));
    EXPECT_EQ(run("[" + folderAnswer + ", " + integer(emptyPrompt, 1, "1") + ", " +
                  integer(samplePrompt, 1, "1") + "]"),
              "");
    // 45 and 21,0 come out as "45.0" and "21.0": whole numbers keep ".0".
    EXPECT_EQ(read("dane.txt"), "tpusta 21.0\nwpusta 45.0\ntprobka 21.433333333333337\nwprobka 50.5\n");
}

TEST_F(ChamberStage1, PeopleModeAsksForItsOwnPairAndMayTakeAnotherEmptyChamber) {
    addMeasurements("probkaLudzie", 2, 2.0, 22.0);
    // Four questions in this order: empty chamber and sample for the plain pair, then empty
    // chamber again and sample with people for the people pair.
    EXPECT_EQ(run("[" + folderAnswer + ", " + integer(emptyPrompt, 2, "1") + ", " +
                  integer(samplePrompt, 3, "3") + ", " + integer(emptyPrompt, 2, "2") + ", " +
                  integer(peoplePrompt, 2, "2") + "]"),
              "");
    EXPECT_EQ(log_, (std::vector<std::string>{"Koniec"}));
    EXPECT_EQ(written(), seriesFiles);

    const auto empties = scanned("pusta");
    const auto samples = scanned("probka");
    const auto people = scanned("probkaLudzie");
    EXPECT_EQ(read("pusta.txt"), readFileBytes(empties[0].timeFilePath));
    EXPECT_EQ(read("probka.txt"), readFileBytes(samples[2].timeFilePath));
    EXPECT_EQ(read("resultsSheetLudzie.xlsm"), "szablon z ludźmi");
    // The people pair's empty chamber comes from the second empty-chamber question ("2"), not from
    // the first ("1").
    EXPECT_EQ(read("pustaLudzie.txt"), readFileBytes(empties[1].timeFilePath));
    EXPECT_EQ(read("probkaLudzie.txt"), readFileBytes(people[1].timeFilePath));
    EXPECT_EQ(lines(read("daneLudzie.txt")),
              (std::vector<std::string>{"tpusta " + shortestNumberText(empties[1].temperature),
                                        "wpusta " + shortestNumberText(empties[1].humidity),
                                        "tprobka " + shortestNumberText(people[1].temperature),
                                        "wprobka " + shortestNumberText(people[1].humidity)}));
    ASSERT_EQ(previews_->opened.size(), 2u);
    // The second preview pairs all empty-chamber measurements with all measurements with people.
    EXPECT_EQ(previews_->opened[1], (PreviewData{"probkaLudzie", absorptionMatrix(empties, people)}));
}

// Nothing reaches the series folder before the last answer.
struct CancelCase {
    // name labels the case; people adds a probkaLudzie group; previews is the number of previews
    // expected before the cancel; lastPathRewritten says whether the series folder was already
    // saved.
    const char* name;
    bool people;
    std::vector<std::string> answers;
    std::vector<std::string> log;
    std::size_t previews;
    bool lastPathRewritten;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const CancelCase& c, std::ostream* out) {
    *out << c.name;
}

class ChamberStage1Cancel : public ChamberStage1, public testing::WithParamInterface<CancelCase> {};

TEST_P(ChamberStage1Cancel, WritesNothingIntoTheSeries) {
    const CancelCase& c = GetParam();
    if (c.people)
        addMeasurements("probkaLudzie", 2, 2.0, 22.0);
    std::string answers = "[";
    for (const std::string& answer : c.answers)
        answers += (answers.size() > 1 ? ", " : "") + answer;
    EXPECT_EQ(run(answers + "]"), "");
    EXPECT_EQ(log_, c.log);
    EXPECT_EQ(written(), std::vector<std::string>{});
    EXPECT_EQ(previews_->opened.size(), c.previews);
    // Even a cancelled stage waits for the previews it opened before it returns.
    EXPECT_EQ(previews_->closedAfter, c.previews) << "a cancel, too, waits for the previews";
    EXPECT_EQ(readFileBytes(resources_ / "lastPath.txt"),
              c.lastPathRewritten ? series_.string() : "/poprzednia seria");
}

const std::string cancelled = "Nie wybrano pomiaru, konczę pracę";

// The cases show the order of the stage's work. Cancelling the folder dialog opens no preview and
// keeps the old lastPath.txt. Cancelling any integer question comes after the folder has been
// saved and the previews opened: one preview without people, two with them.
INSTANTIATE_TEST_SUITE_P(
    EveryDialog, ChamberStage1Cancel,
    testing::Values(CancelCase{"Folder",
                               false,
                               {R"({"dialog": "folder", "answer": null})"},
                               {"Nie wybrano pliku, kończę pracę"},
                               0,
                               false},
                    CancelCase{"EmptyChamber",
                               false,
                               {folderAnswer, integer(emptyPrompt, 2, "null")},
                               {noPeople, cancelled},
                               1,
                               true},
                    CancelCase{"Sample",
                               false,
                               {folderAnswer, integer(emptyPrompt, 2, "1"), integer(samplePrompt, 3, "null")},
                               {noPeople, cancelled},
                               1,
                               true},
                    CancelCase{"PeopleEmptyChamber",
                               true,
                               {folderAnswer, integer(emptyPrompt, 2, "1"), integer(samplePrompt, 3, "1"),
                                integer(emptyPrompt, 2, "null")},
                               {cancelled},
                               2,
                               true},
                    CancelCase{"People",
                               true,
                               {folderAnswer, integer(emptyPrompt, 2, "1"), integer(samplePrompt, 3, "1"),
                                integer(emptyPrompt, 2, "2"), integer(peoplePrompt, 2, "null")},
                               {cancelled},
                               2,
                               true}),
    [](const auto& info) { return std::string(info.param.name); });

// A series the stage cannot prepare is an error, not a normal end: the launcher's operator and a
// script both learn that nothing was written.
TEST_F(ChamberStage1, AMissingGroupIsAnErrorAfterTheScanLines) {
    // The series now lacks its sample group, while the empty-chamber group is still there.
    fs::remove_all(series_ / "probka");
    EXPECT_EQ(run("[" + folderAnswer + "]"),
              "w folderze serii " + series_.string() +
                  " nie ma folderu \"probka\"; wybierz folder serii pomiarów, w którym są foldery "
                  "\"probka\" i \"pusta\"");
    EXPECT_EQ(log_, (std::vector<std::string>{"Nie znaleziono folderu: ", (series_ / "probka").string(),
                                              "Kończę pracę"}));
    // lastPath.txt already holds the new folder, because it is saved before the groups are
    // scanned.
    EXPECT_EQ(readFileBytes(resources_ / "lastPath.txt"), series_.string());
    EXPECT_EQ(written(), std::vector<std::string>{});
    EXPECT_TRUE(previews_->opened.empty());
}

TEST_F(ChamberStage1, AMissingSeriesFolderIsAnError) {
    fs::remove_all(series_);
    EXPECT_EQ(run("[" + folderAnswer + "]"),
              "nie ma folderu " + series_.string() + " (nie istnieje albo nie jest folderem)");
    // The stage reports the absent folder and does not create it.
    EXPECT_FALSE(fs::exists(series_));
    EXPECT_TRUE(previews_->opened.empty());
}

TEST_F(ChamberStage1, ASkippedFolderShiftsTheNumbering) {
    // Without its climate file, the scan skips "pomiar 2". Sample answer "2" then selects "pomiar
    // 3", and the question's maximum drops from 3 to 2.
    fs::remove(series_ / "probka/pomiar 2/meteo.txt");
    EXPECT_EQ(run("[" + folderAnswer + ", " + integer(emptyPrompt, 2, "1") + ", " +
                  integer(samplePrompt, 2, "2") + "]"),
              "");
    const auto samples = scanned("probka");
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_THAT(samples[1].timeFilePath, testing::Not(HasSubstr("pomiar 2")));
    EXPECT_EQ(read("probka.txt"), readFileBytes(samples[1].timeFilePath));
    // The first row of the preview matrix holds two entries, since each group now has two
    // measurements.
    EXPECT_EQ(previews_->opened.at(0).A.at(0).size(), 2u);
    EXPECT_THAT(log_, testing::Contains("Nie znaleziono pliku z danymi meteo w folderze: "));
}

TEST_F(ChamberStage1, EmptyGroupsGiveAnEmptyPreviewAndOnlyACancel) {
    fs::remove_all(series_ / "pusta");
    fs::create_directories(series_ / "pusta");
    // With no measurements the question's maximum is 0, so null, a cancel, is the only possible
    // answer. The entry gives no title or prompt.
    EXPECT_EQ(run("[" + folderAnswer + R"(, {"dialog": "integer", "min": 1, "max": 0, "answer": null}])"),
              "");
    EXPECT_EQ(log_, (std::vector<std::string>{noPeople, cancelled}));
    ASSERT_EQ(previews_->opened.size(), 1u);
    // The preview still opens, with an empty matrix.
    EXPECT_TRUE(previews_->opened[0].A.empty());
}

TEST_F(ChamberStage1, RunningAgainReplacesTheTextFilesWithTheNewChoice) {
    const std::string first =
        "[" + folderAnswer + ", " + integer(emptyPrompt, 2, "1") + ", " + integer(samplePrompt, 3, "1") + "]";
    EXPECT_EQ(run(first), "");
    // The second run starts from the saved series folder, and declining to replace the workbook
    // keeps it. The text files are still replaced with the new choice.
    const std::string second =
        "[" + againAnswer + ", " + integer(emptyPrompt, 2, "2") + ", " + integer(samplePrompt, 3, "3") +
        R"(, {"dialog": "yesno", "title": "Arkusz wyników już istnieje", "answer": false}])";
    EXPECT_EQ(run(second), "");
    const auto empties = scanned("pusta");
    const auto samples = scanned("probka");
    EXPECT_EQ(read("pusta.txt"), readFileBytes(empties[1].timeFilePath));
    EXPECT_EQ(read("probka.txt"), readFileBytes(samples[2].timeFilePath));
    EXPECT_THAT(read("dane.txt"),
                testing::StartsWith("tpusta " + shortestNumberText(empties[1].temperature) + "\n"));
}

TEST_F(ChamberStage1, AnExistingWorkbookIsReplacedOnlyWhenTheOperatorAgrees) {
    addMeasurements("probkaLudzie", 1, 2.0, 22.0);
    const std::string pair = ", " + integer(emptyPrompt, 2, "1") + ", " + integer(samplePrompt, 3, "1") +
                             ", " + integer(emptyPrompt, 2, "1") + ", " + integer(peoplePrompt, 1, "1");
    // Builds the exact question the stage asks for a workbook already in the series, with the
    // operator's answer.
    const auto question = [&](const std::string& workbook, bool answer) {
        return R"(, {"dialog": "yesno", "title": "Arkusz wyników już istnieje", "question": "W wybranym folderze jest już plik )" +
               (series_ / workbook).string() +
               R"(.\nCzy zastąpić go pustym szablonem? Wpisane w nim dane zostaną utracone.", "answer": )" +
               (answer ? "true" : "false") + "}";
    };
    folder_.write("seria 7/resultsSheet.xlsm", "wypełniony");
    folder_.write("seria 7/resultsSheetLudzie.xlsm", "wypełniony z ludźmi");

    // First run: keep the plain workbook and replace the one with people.
    EXPECT_EQ(run("[" + folderAnswer + pair + question("resultsSheet.xlsm", false) +
                  question("resultsSheetLudzie.xlsm", true) + "]"),
              "");
    EXPECT_EQ(read("resultsSheet.xlsm"), "wypełniony");
    EXPECT_EQ(read("resultsSheetLudzie.xlsm"), "szablon z ludźmi");
    EXPECT_EQ(log_, (std::vector<std::string>{"Pozostawiono istniejący plik " +
                                                  (series_ / "resultsSheet.xlsm").string() + " bez zmian",
                                              "Koniec"}));
    // Keeping a workbook does not stop the time files and summaries from being written.
    EXPECT_EQ(written(), seriesFiles) << "the time files and summaries are written all the same";

    // The people workbook is filled in again, so the second run, with the answers swapped, starts
    // with both workbooks filled.
    folder_.write("seria 7/resultsSheetLudzie.xlsm", "wypełniony z ludźmi");
    EXPECT_EQ(run("[" + againAnswer + pair + question("resultsSheet.xlsm", true) +
                  question("resultsSheetLudzie.xlsm", false) + "]"),
              "");
    EXPECT_EQ(read("resultsSheet.xlsm"), "szablon");
    EXPECT_EQ(read("resultsSheetLudzie.xlsm"), "wypełniony z ludźmi");
}

// Both pairs' files belong together: without the people template nothing of either pair is written.
TEST_F(ChamberStage1, AMissingPeopleTemplateWritesNothingOfEitherPair) {
    addMeasurements("probkaLudzie", 1, 2.0, 22.0);
    // The people template is deleted after SetUp, so the failure only shows once both pairs have
    // been chosen.
    fs::remove(resources_ / "excel/resultsSheetLudzie.xlsm");
    const std::string error =
        run("[" + folderAnswer + ", " + integer(emptyPrompt, 2, "1") + ", " + integer(samplePrompt, 3, "1") +
            ", " + integer(emptyPrompt, 2, "1") + ", " + integer(peoplePrompt, 1, "1") + "]");
    EXPECT_THAT(error, HasSubstr("brak szablonu arkusza wyników: " +
                                 (resources_ / "excel/resultsSheetLudzie.xlsm").string()));
    EXPECT_EQ(written(), std::vector<std::string>{});
    // The lock file stays in the series folder; apart from it there are only the group folders.
    EXPECT_EQ(entries(series_), (std::set<std::string>{".sonavel.lock", "probka", "probkaLudzie", "pusta"}))
        << "no temporary file is left";
}

// ---- all or nothing ----------------------------------------------------------------------------

const std::vector<std::string> firstPair{integer(emptyPrompt, 2, "1"), integer(samplePrompt, 3, "1")};
// Differs from firstPair in both answers, so a run that succeeds changes every text file.
const std::vector<std::string> otherPair{integer(emptyPrompt, 2, "2"), integer(samplePrompt, 3, "3")};
const std::string replaceWorkbook =
    R"({"dialog": "yesno", "title": "Arkusz wyników już istnieje", "answer": true})";

// With again set, the answers also agree to replace the workbook the first run left.
std::string answersOf(const std::string& folder, const std::vector<std::string>& pair, bool again) {
    std::string answers = "[" + folder;
    for (const std::string& answer : pair)
        answers += ", " + answer;
    return answers + (again ? ", " + replaceWorkbook : "") + "]";
}

// The series after a first complete run, by file name.
class ChamberStage1Again : public ChamberStage1 {
protected:
    // The ASSERT stops the test if the first run fails, and before_ records the complete set of
    // files it left.
    void SetUp() override {
        ChamberStage1::SetUp();
        ASSERT_EQ(run(answersOf(folderAnswer, firstPair, false)), "");
        before_ = contents();
    }

    // Only the regular files directly in the series folder are read; the group folders are
    // skipped.
    std::map<std::string, std::string> contents() const {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::directory_iterator(series_))
            if (entry.is_regular_file())
                found[entry.path().filename().string()] = readFileBytes(entry.path());
        return found;
    }

    std::map<std::string, std::string> before_;
};

TEST_F(ChamberStage1Again, AMeasurementFileGoneWhileTheLastQuestionWaitsLeavesThePreviousSet) {
    // The third sample measurement, which otherPair's answer "3" selects. It is deleted after the
    // scan, while the sample question waits.
    const std::string gone = scanned("probka")[2].timeFilePath;
    whileAsked_ = [&](const std::string& prompt) {
        if (prompt == samplePrompt)
            fs::remove(gone);
    };
    EXPECT_THAT(run(answersOf(againAnswer, otherPair, true)),
                HasSubstr("nie można otworzyć pliku " + gone + ": " + std::strerror(ENOENT)));
    // Nothing of the new set is kept, and no temporary file is left.
    EXPECT_EQ(contents(), before_) << "the previous set, whole, and no temporary file";
    EXPECT_THAT(log_, testing::Not(testing::Contains("Koniec")));
}

// The file size limit stands in for a full disk: a write fails with the system's reason.
TEST_F(ChamberStage1Again, AFullDiskLeavesThePreviousSetAndNamesTheCause) {
    // EXPECT_EXIT runs this in a child process, so the file-size limit never reaches the test
    // process.
    const auto underSizeLimit = [&] {
        // The disk fills up while the operator answers the last question.
        whileAsked_ = [](const std::string& prompt) {
            if (prompt != samplePrompt)
                return;
            ::signal(SIGXFSZ, SIG_IGN);
            // 200 bytes for both the soft and the hard limit; the error expected below shows that
            // pusta.txt is the write that fails.
            const rlimit limit{200, 200};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        };
        // The error goes to stderr, the stream that EXPECT_EXIT checks against its pattern.
        std::fprintf(stderr, "%s\n", run(answersOf(againAnswer, otherPair, true)).c_str());
        std::exit(0);
    };
    EXPECT_EXIT(underSizeLimit(), testing::ExitedWithCode(0),
                "nie można zapisać pliku " + (series_ / "pusta.txt").string() + ": " + std::strerror(EFBIG));
    // Back in the test process, the series must still hold the first run's set unchanged.
    EXPECT_EQ(contents(), before_);
}

// The series is the job folder of stages 2 and 3: while stage 1 chooses its pair, they wait.
TEST_F(ChamberStage1Again, TheSeriesIsLockedWhileTheStageWorks) {
    std::string whileAsked;
    whileAsked_ = [&](const std::string& prompt) {
        if (prompt != samplePrompt)
            return;
        // Taking the lock while the stage waits on its question must throw, because the stage
        // holds the series until it ends.
        try {
            JobLock other(series_);
        } catch (const StageError& error) {
            whileAsked = error.what();
        }
    };
    EXPECT_EQ(run(answersOf(againAnswer, otherPair, true)), "");
    EXPECT_THAT(whileAsked,
                HasSubstr("nad zleceniem w folderze " + series_.string() + " pracuje już inny etap"));
    // After run returns, the lock can be taken again.
    EXPECT_NO_THROW(JobLock after(series_)) << "released at the end";
}

TEST_F(ChamberStage1, AFaultyMeasurementFileEndsTheStageBeforeAnyPreview) {
    // A time file that the scan cannot read; the error must name it, and the stage must stop
    // before opening any preview.
    const fs::path broken = folder_.write("seria 7/pusta/pomiar 2/Untitled2.txt", "T20\nAverage 1 2 3\n");
    EXPECT_THAT(run("[" + folderAnswer + "]"), HasSubstr(broken.string()));
    EXPECT_TRUE(previews_->opened.empty());
    EXPECT_EQ(written(), std::vector<std::string>{});
}

// The computing templates of the resource folder with their input maps, in place of the stand-ins.
class ChamberStage1Templates : public ChamberStage1 {
protected:
    void SetUp() override {
        ChamberStage1::SetUp();
        const fs::path shipped = fs::path(SONAVEL_SOURCE_DIR) / "resources/reports/reverbChamberAbs/excel";
        // Overwrites the text templates with the shipped workbooks and adds their input maps, so
        // the stage writes the measurements into real sheets.
        for (const char* name : {"resultsSheet.xlsm", "resultsSheet.inputs.json", "resultsSheetLudzie.xlsm",
                                 "resultsSheetLudzie.inputs.json"})
            fs::copy_file(shipped / name, resources_ / "excel" / name, fs::copy_options::overwrite_existing);
    }

    // The pair as the formulas take it, from the measurements the scan gives.
    static acoustics::RoomMeasurement room(const ChamberMeasurement& measurement) {
        // Puts the scanned times and climate into the form computeChamberResults takes, with the
        // pressure fixed at referencePressure.
        acoustics::RoomMeasurement result;
        std::copy(measurement.reverbTimes.begin(), measurement.reverbTimes.end(), result.reverbTimes.begin());
        result.climate = {measurement.temperature, measurement.humidity, acoustics::referencePressure};
        return result;
    }

    using Value = std::optional<std::variant<double, std::string>>;
    // Wrap doubles and strings so they compare directly with what valueAt returns.
    static Value number(double value) { return value; }
    static Value text(const std::string& value) { return value; }

    // The workbook's value of a cell: a number, a text, or nothing for a cell without one.
    static Value valueAt(const Workbook& book, const std::string& sheet, const std::string& cell) {
        const auto place = parseCellReference(cell);
        const Cell& value = book.sheet(sheet).cell(place->row, place->col);
        if (value.type == CellType::Number)
            return value.number;
        if (value.type == CellType::Text)
            return value.text;
        return std::nullopt;
    }

    // The raw XML of a sheet of the workbook (sheet2.xml is "Obliczenia").
    std::string sheetXml(const std::string& workbook, int sheet) const {
        int error = 0;
        zip_t* archive = zip_open((series_ / workbook).c_str(), ZIP_RDONLY, &error);
        EXPECT_NE(archive, nullptr);
        const std::string name = "xl/worksheets/sheet" + std::to_string(sheet) + ".xml";
        zip_stat_t stat;
        std::string bytes;
        if (archive != nullptr && zip_stat(archive, name.c_str(), 0, &stat) == 0) {
            zip_file_t* entry = zip_fopen(archive, name.c_str(), 0);
            bytes.resize(stat.size);
            bytes.resize(std::max<zip_int64_t>(0, zip_fread(entry, bytes.data(), bytes.size())));
            zip_fclose(entry);
        }
        if (archive != nullptr)
            zip_close(archive);
        return bytes;
    }
};

TEST_F(ChamberStage1Templates, WritesTheChosenPairsAndWhatTheyGiveWithoutTheArea) {
    addMeasurements("probkaLudzie", 2, 2.0, 22.0);
    EXPECT_EQ(run("[" + folderAnswer + ", " + integer(emptyPrompt, 2, "2") + ", " +
                  integer(samplePrompt, 3, "3") + ", " + integer(emptyPrompt, 2, "1") + ", " +
                  integer(peoplePrompt, 2, "1") + "]"),
              "");
    const std::string hint = "; po wpisaniu pola powierzchni próbki (DANE, B11) arkusz policzy αs, αw i DLα";
    EXPECT_EQ(log_, (std::vector<std::string>{
                        "Wpisano pomiary do arkusza " + (series_ / "resultsSheet.xlsm").string() + hint,
                        "Wpisano pomiary do arkusza " + (series_ / "resultsSheetLudzie.xlsm").string() + hint,
                        "Koniec"}));
    EXPECT_EQ(written(), seriesFiles) << "the text files are written as before";

    const auto empties = scanned("pusta");
    const auto samples = scanned("probka");
    const auto people = scanned("probkaLudzie");
    struct Pair {
        const char* workbook;
        const ChamberMeasurement& empty;
        const ChamberMeasurement& sample;
    };
    for (const Pair& pair : {Pair{"resultsSheet.xlsm", empties[1], samples[2]},
                             Pair{"resultsSheetLudzie.xlsm", empties[0], people[0]}}) {
        SCOPED_TRACE(pair.workbook);
        const Workbook book = openWorkbook(series_ / pair.workbook);
        // Both workbooks are checked against the plain template's map, so this test requires both
        // maps to use the same cells.
        const InputMap map = loadInputMap(resources_ / "excel/resultsSheet.inputs.json");
        for (std::size_t band = 0; band < acoustics::bandCount; ++band) {
            EXPECT_EQ(valueAt(book, "Obliczenia", map.empty.reverbTimes[band].cell),
                      number(pair.empty.reverbTimes[band]));
            EXPECT_EQ(valueAt(book, "Obliczenia", map.withSample.reverbTimes[band].cell),
                      number(pair.sample.reverbTimes[band]));
        }
        EXPECT_EQ(valueAt(book, "Obliczenia", map.empty.temperature.cell), number(pair.empty.temperature));
        EXPECT_EQ(valueAt(book, "Obliczenia", map.withSample.humidity.cell), number(pair.sample.humidity));
        // The stage leaves B11, the sample area, empty; the hint in the log asks the operator to
        // fill it in.
        EXPECT_EQ(valueAt(book, "DANE", "B11"), std::nullopt) << "the area is the operator's";

        // What follows without the area is stored as the formulas' results; the rest waits for it.
        const acoustics::RoomMeasurement empty = room(pair.empty);
        const acoustics::RoomMeasurement sample = room(pair.sample);
        const auto results = acoustics::computeChamberResults(empty, sample, {acoustics::chamberVolume, 1.0});
        // D51 holds the first band of the empty-chamber times, and D31 the last band (index 17) of
        // the sample times.
        EXPECT_EQ(valueAt(book, "Obliczenia", "D51"), number(pair.empty.reverbTimes[0]));
        EXPECT_EQ(valueAt(book, "Obliczenia", "D31"), number(pair.sample.reverbTimes[17]));
        EXPECT_EQ(valueAt(book, "Obliczenia", "J58"), number(results.sampleAbsorption[9]));
        EXPECT_EQ(valueAt(book, "Obliczenia", "K66"), number(results.octaveAbsorption[5]));
        EXPECT_EQ(valueAt(book, "Obliczenia", "C83"), number(pair.empty.temperature));
        std::size_t stored = 0;
        for (const ExpectedCell& cell : expectedResultCells(empty, sample, results)) {
            // Cells that need the area must hold no value; every other expected cell is counted
            // when its stored value matches.
            if (cell.needsArea)
                EXPECT_EQ(valueAt(book, cell.sheet, cell.cell), std::nullopt)
                    << cell.sheet << " " << cell.cell;
            else
                stored += valueAt(book, cell.sheet, cell.cell) == Value(cell.value) ? 1 : 0;
        }
        // 18 × 5 + 4 + 6 = 100 cells can be computed without the area.
        EXPECT_EQ(stored, 18u * 5 + 4 + 6) << "T₁, T₂, frequencies, A, octave A, climate, octave frequencies";
        // The formulas stay: a spreadsheet recomputes every cell from the inputs.
        const std::string xml = sheetXml(pair.workbook, 2);
        // D51 keeps its formula B14 together with a computed value, while G49 keeps its formula
        // with an empty value because it divides by the area.
        EXPECT_TRUE(std::regex_search(xml, std::regex(R"(<c r="D51" s="\d+"><f>B14</f><v>[0-9.]+</v>)")));
        EXPECT_TRUE(std::regex_search(xml, std::regex(R"(<c r="G49" s="\d+"><f>L14/\$B\$10</f><v></v>)")));
    }
}

// writeCells puts 10.8 into B11 of the resource template, so the copy the stage makes already
// holds the area.
TEST_F(ChamberStage1Templates, WithTheAreaInTheTemplateEveryResultIsStored) {
    // A laboratory that measures one standard sample keeps its area in the template.
    writeCells(resources_ / "excel/resultsSheet.xlsm", {{"DANE", "B11", 10.8}});
    EXPECT_EQ(run("[" + folderAnswer + ", " + integer(emptyPrompt, 2, "1") + ", " +
                  integer(samplePrompt, 3, "2") + "]"),
              "");
    EXPECT_EQ(log_, (std::vector<std::string>{noPeople,
                                              "Wpisano pomiary i ich wyniki do arkusza " +
                                                  (series_ / "resultsSheet.xlsm").string(),
                                              "Koniec"}));
    const auto empty = room(scanned("pusta")[0]);
    const auto sample = room(scanned("probka")[1]);
    // Computed with the same 10.8 area as the template, so every expected cell, including αs, αw
    // and the DLα category, must match.
    const auto results = acoustics::computeChamberResults(empty, sample, {acoustics::chamberVolume, 10.8});
    const Workbook book = openWorkbook(series_ / "resultsSheet.xlsm");
    EXPECT_EQ(valueAt(book, "Obliczenia", "G49"), number(results.alphaS[0]));
    EXPECT_EQ(valueAt(book, "Obl_wskaźnika", "G4"), number(results.weighted.alphaW.value()));
    EXPECT_EQ(valueAt(book, "DLa", "J27"), text(acoustics::dlaCategoryName(results.dla.category)));
    for (const ExpectedCell& cell : expectedResultCells(empty, sample, results))
        EXPECT_EQ(valueAt(book, cell.sheet, cell.cell), Value(cell.value)) << cell.sheet << " " << cell.cell;
}

TEST_F(ChamberStage1Templates, ABrokenInputMapEndsTheStageBeforeThePairIsWritten) {
    const fs::path map = resources_ / "excel/resultsSheet.inputs.json";
    // A map whose "pusta" object has no reverbTimes; the error must name the map file and the key
    // path.
    folder_.write("reverbChamberAbs/excel/resultsSheet.inputs.json", R"({"version": 1, "pusta": {}})");
    const std::string error = run("[" + folderAnswer + ", " + integer(emptyPrompt, 2, "1") + ", " +
                                  integer(samplePrompt, 3, "2") + "]");
    EXPECT_THAT(error, HasSubstr(map.string()));
    EXPECT_THAT(error, HasSubstr("pusta.reverbTimes"));
    // The map is checked before anything is written, so the series receives none of the files.
    EXPECT_EQ(written(), std::vector<std::string>{});
}

} // namespace
} // namespace sonavel::reverb_chamber
