#include "platform/files.h"
#include "support/chamber_files.h"
#include "support/stage_process.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <iterator>
#include <map>
#include <memory>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Stage 1 of the chamber kind as the launcher starts it: a real stage process with an answer file
// and no display, its previews real processes of the same executable that draw their pictures off
// screen and end by themselves.
namespace sonavel::e2e {
namespace {
namespace fs = std::filesystem;
using test::climateFile;
using test::timeFile;
using testing::HasSubstr;

const fs::path chamberResources = fs::path(SONAVEL_BIN_DIR) / "reports/reverbChamberAbs";

std::string integer(const std::string& prompt, int max, const std::string& answer) {
    return R"({"dialog": "integer", "title": "Dane", "prompt": ")" + prompt + R"(", "min": 1, "max": )" +
           std::to_string(max) + R"(, "answer": )" + answer + "}";
}

// Width and height from a PNG's header; nothing when the file is no PNG.
std::optional<std::pair<unsigned, unsigned>> pngSize(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return std::nullopt;
    const std::string bytes = readFileBytes(file);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
        return std::nullopt;
    const auto be32 = [&](std::size_t at) {
        unsigned value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    return std::pair{be32(16), be32(20)};
}

class ChamberStage1Process : public testing::Test {
protected:
    void SetUp() override {
        resources_ = test_.path() / "reverbChamberAbs";
        fs::create_directories(resources_ / "excel");
        for (const char* name : {"resultsSheet.xlsm", "resultsSheetLudzie.xlsm"})
            fs::copy_file(chamberResources / "excel" / name, resources_ / "excel" / name);
        series_ = test_.path() / "seria";
        pictures_ = test_.path() / "podglady";
        temporary_ = test_.path() / "tmp";
        fs::create_directories(pictures_);
        fs::create_directories(temporary_);
        add("pusta", 2, 6.0);
        add("probka", 3, 3.0);
    }

    void add(const std::string& group, int count, double time) {
        for (int k = 1; k <= count; ++k) {
            const fs::path folder = series_ / group / ("pomiar " + std::to_string(k));
            fs::create_directories(folder);
            writeFileAtomic(folder / "Untitled.txt", timeFile(time + k / 10.0));
            writeFileAtomic(folder / "meteo.txt", climateFile({"21,0"}, {std::to_string(40 + k)}));
        }
    }

    // A stage process answered from `answers` (a file of that name in the test folder).
    std::unique_ptr<ChildProcess> start(const std::string& answers, const std::string& name = "answers.json",
                                        std::map<QString, QString> extra = {}) {
        writeFileAtomic(test_.path() / name, answers);
        extra[QStringLiteral("SONAVEL_ANSWERS")] = QString::fromStdString((test_.path() / name).string());
        extra[QStringLiteral("SONAVEL_PREVIEW_DIR")] = QString::fromStdString(pictures_.string());
        extra[QStringLiteral("TMPDIR")] = QString::fromStdString(temporary_.string());
        return std::make_unique<ChildProcess>(chamberStage(1, resources_), headlessEnvironment(extra));
    }

    Finished run(const std::string& answers) {
        const auto stage = start(answers);
        Finished result = stage->finish();
        pid_ = std::to_string(stage->pid());
        return result;
    }

    // The stage's log lines, each "<pid>: text" of the stage process itself.
    std::vector<std::string> stageLines(const std::string& out) const {
        std::vector<std::string> result;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }

    std::string line(const std::string& text) const { return pid_ + ": " + text; }

    // The preview data files left in the stage's temporary folder (Qt keeps a folder of its own there).
    std::size_t previewDataFiles() const {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(temporary_))
            count += entry.path().filename().string().starts_with("sonavel-podglad-") ? 1 : 0;
        return count;
    }

    TempFolder test_;
    fs::path resources_, series_, pictures_, temporary_;
    std::string pid_;
};

const std::string folderAnswer = R"({"dialog": "folder", "start": ".", "answer": "seria"})";

TEST_F(ChamberStage1Process, PeopleSeriesWritesBothPairsAndBothPreviewPictures) {
    add("probkaLudzie", 2, 2.0);
    const Finished result = run("[" + folderAnswer + ", " + integer("Numer pomiaru pustej komory: ", 2, "2") +
                                ", " + integer("Numer pomiaru z próbką: ", 3, "3") + ", " +
                                integer("Numer pomiaru pustej komory: ", 2, "1") + ", " +
                                integer("Numer pomiaru z próbką i ludźmi: ", 2, "2") + "]");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(stageLines(result.out), std::vector<std::string>{line("Koniec")});
    for (const char* name :
         {"resultsSheet.xlsm", "pusta.txt", "probka.txt", "dane.txt", "resultsSheetLudzie.xlsm",
          "pustaLudzie.txt", "probkaLudzie.txt", "daneLudzie.txt"})
        EXPECT_TRUE(fs::exists(series_ / name)) << name;
    EXPECT_EQ(readFileBytes(series_ / "resultsSheetLudzie.xlsm"),
              readFileBytes(chamberResources / "excel/resultsSheetLudzie.xlsm"));
    EXPECT_EQ(readFileBytes(resources_ / "lastPath.txt"), series_.string());

    // Both previews drew their window and had ended before the stage did.
    for (const char* picture : {"podglad_probka.png", "podglad_probkaLudzie.png"}) {
        const auto size = pngSize(pictures_ / picture);
        ASSERT_TRUE(size) << picture;
        EXPECT_GE(size->first, 800u);
        EXPECT_GE(size->second, 500u);
    }
    EXPECT_EQ(previewDataFiles(), 0u) << "the previews' data files are deleted";
}

TEST_F(ChamberStage1Process, ACancelStillWaitsForThePreviewItOpened) {
    const Finished result =
        run("[" + folderAnswer + ", " + integer("Numer pomiaru pustej komory: ", 2, "null") + "]");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(stageLines(result.out),
              (std::vector<std::string>{line("Nie znaleziono folderu 'probkaLudzie' -> fotele = False"),
                                        line("Nie wybrano pomiaru, konczę pracę")}));
    EXPECT_TRUE(pngSize(pictures_ / "podglad_probka.png"));
    EXPECT_FALSE(fs::exists(series_ / "resultsSheet.xlsm"));
    EXPECT_FALSE(fs::exists(series_ / "dane.txt"));
    EXPECT_EQ(previewDataFiles(), 0u);
}

TEST_F(ChamberStage1Process, AMissingPeopleTemplateIsReportedAfterThePreviewsEndedAndNothingIsWritten) {
    add("probkaLudzie", 1, 2.0);
    fs::remove(resources_ / "excel/resultsSheetLudzie.xlsm");
    const Finished result = run("[" + folderAnswer + ", " + integer("Numer pomiaru pustej komory: ", 2, "1") +
                                ", " + integer("Numer pomiaru z próbką: ", 3, "1") + ", " +
                                integer("Numer pomiaru pustej komory: ", 2, "1") + ", " +
                                integer("Numer pomiaru z próbką i ludźmi: ", 1, "1") + "]");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, HasSubstr(line("Błąd: brak szablonu arkusza wyników: " +
                                           (resources_ / "excel/resultsSheetLudzie.xlsm").string())));
    for (const char* name : {"resultsSheet.xlsm", "dane.txt", "daneLudzie.txt"})
        EXPECT_FALSE(fs::exists(series_ / name)) << name;
    EXPECT_TRUE(pngSize(pictures_ / "podglad_probkaLudzie.png"));
}

TEST_F(ChamberStage1Process, AnUnreadableClimateFileIsNamed) {
    const fs::path broken = series_ / "probka/pomiar 2/meteo.txt";
    writeFileAtomic(broken, std::string("\0\0\0\x01 binarny", 12));
    const Finished result = run("[" + folderAnswer + "]");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, HasSubstr(line("Błąd: plik " + broken.string() + " nie jest plikiem tekstowym")));
    EXPECT_TRUE(fs::is_empty(pictures_)) << "no preview before every measurement is read";
}

// What a stage traces into the FIFO at `trace` until `enough` says the text read so far will do. A
// stage tracing into a FIFO waits in opening it until a reader comes, so between two reads it stands
// at its next question. Opened for writing too, the FIFO never reports its writer's close as an end.
std::string readQuestions(const fs::path& trace, const std::function<bool(const std::string&)>& enough) {
    const int fd = ::open(trace.c_str(), O_RDWR | O_NONBLOCK);
    EXPECT_GE(fd, 0) << std::strerror(errno);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + test::processDeadline;
    while (fd >= 0 && !enough(text)) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 100) > 0 && (ready.revents & POLLIN) != 0) {
            char buffer[4096];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            text.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        } else if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the stage did not go on";
            break;
        }
    }
    ::close(fd);
    return text;
}

// Whether the process holds a lock taken with flock (the job lock), as the kernel lists them.
bool holdsFlock(qint64 pid) {
    std::ifstream list("/proc/locks"); // a size of 0, read to its end
    std::stringstream locks;
    locks << list.rdbuf();
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, type, advisory, mode, owner;
        fields >> number >> type >> advisory >> mode >> owner;
        if (type == "FLOCK" && owner == std::to_string(pid))
            return true;
    }
    return false;
}

// Two stage 1 runs on one series: the second ends at once with an error while the first chooses its
// pair, and the series holds the first one's workbook, time files and climate summary, all of one pair.
TEST_F(ChamberStage1Process, ASecondRunOnTheSeriesEndsAtOnceWhileTheFirstWorks) {
    const fs::path trace = test_.path() / "pytania";
    ASSERT_EQ(::mkfifo(trace.c_str(), 0600), 0);
    const std::string answers = "[" + folderAnswer + ", " + integer("Numer pomiaru pustej komory: ", 2, "2") +
                                ", " + integer("Numer pomiaru z próbką: ", 3, "3") + "]";
    const auto lineRead = [](const std::string& text) { return text.find('\n') != std::string::npos; };
    std::unique_ptr<ChildProcess> first;
    for (int attempt = 1;; ++attempt) {
        first = start(answers, "first.json", {{"SONAVEL_TRACE", QString::fromStdString(trace.string())}});
        EXPECT_THAT(readQuestions(trace, lineRead), HasSubstr(R"("dialog":"folder")"));
        // The folder chosen, the first run locks the series and waits at its next question, with no
        // reader of its trace.
        const auto deadline = std::chrono::steady_clock::now() + test::processDeadline;
        while (!holdsFlock(first->pid()) && !first->ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (holdsFlock(first->pid()))
            break;
        // The test was kept from closing the trace until the run had put its later questions in too (a
        // loaded machine), so it ran to its end: the series is set back and the run made again.
        ASSERT_LT(attempt, 5) << "the first run does not hold the series";
        const Finished ended = first->finish();
        EXPECT_EQ(ended.exitCode, 0) << ended.err;
        for (const fs::path& folder : {series_, pictures_})
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.is_regular_file())
                    fs::remove(entry.path());
    }

    const auto second = start(R"([{"dialog": "folder", "answer": "seria"}, )" +
                                  integer("Numer pomiaru pustej komory: ", 2, "1") + ", " +
                                  integer("Numer pomiaru z próbką: ", 3, "1") + "]",
                              "second.json");
    const Finished refused = second->finish();
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_THAT(refused.err,
                HasSubstr("Błąd: nad zleceniem w folderze " + series_.string() + " pracuje już inny etap"));
    EXPECT_THAT(refused.out, testing::Not(HasSubstr("Koniec")));
    EXPECT_FALSE(fs::exists(series_ / "dane.txt"));

    EXPECT_THAT(readQuestions(trace, [&](const std::string&) { return first->ended(); }),
                HasSubstr("Numer pomiaru z próbką"));
    const Finished done = first->finish();
    EXPECT_EQ(done.exitCode, 0) << done.err;
    EXPECT_THAT(done.out, HasSubstr(": Koniec\n"));
    // The operator's numbers count the measurement folders in the order the system lists them.
    const auto listed = [&](const char* group, std::size_t number) {
        auto entry = fs::directory_iterator(series_ / group);
        std::advance(entry, number - 1);
        return entry->path();
    };
    const fs::path sample = listed("probka", 3);
    EXPECT_EQ(readFileBytes(series_ / "pusta.txt"), readFileBytes(listed("pusta", 2) / "Untitled.txt"));
    EXPECT_EQ(readFileBytes(series_ / "probka.txt"), readFileBytes(sample / "Untitled.txt"));
    EXPECT_THAT(readFileBytes(series_ / "dane.txt"),
                HasSubstr("wprobka 4" + sample.string().substr(sample.string().size() - 1) + ".0"));
}

TEST(ChamberPreviewProcess, ScriptedPreviewsDrawOnlyWhereTheyAreToldAndNameABadFile) {
    TempFolder test;
    const fs::path data = test.path() / "dane.json";
    writeFileAtomic(data, R"({"group": "probka", "A": [[[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18]]]})");
    {
        ChildProcess preview({"--preview", QString::fromStdString(data.string())},
                             headlessEnvironment({{"SONAVEL_ANSWERS", "odpowiedzi.json"}}));
        const Finished result = preview.finish();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "");
    }
    const std::pair<const char*, const char*> broken[] = {
        {R"({"group": "../probka", "A": []})", "niedozwolona nazwa grupy pomiarów"},
        {"[", "to nie jest poprawny JSON"},
    };
    for (const auto& [text, message] : broken) {
        writeFileAtomic(data, text);
        ChildProcess preview(
            {"--preview", QString::fromStdString(data.string())},
            headlessEnvironment({{"SONAVEL_ANSWERS", "odpowiedzi.json"},
                                 {"SONAVEL_PREVIEW_DIR", QString::fromStdString(test.path().string())}}));
        const Finished result = preview.finish();
        EXPECT_EQ(result.exitCode, 1) << text;
        EXPECT_THAT(result.err, HasSubstr(std::to_string(preview.pid()) + ": Błąd: ")) << text;
        EXPECT_THAT(result.err, HasSubstr(message)) << text;
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(test.path()))
        ++files;
    EXPECT_EQ(files, 1u) << "no picture, only the data file";
}

TEST(ChamberExample, BundledSeriesRunsUnattended) {
    TempFolder test;
    const Finished run =
        ChildProcess({QString::fromStdString(SONAVEL_BIN_DIR)},
                     headlessEnvironment({{"TMPDIR", QString::fromStdString(test.path().string())}}),
                     {.program = fs::path(SONAVEL_SOURCE_DIR) / "examples/reverb-chamber/run_series.sh"})
            .finish(std::chrono::minutes(2));
    const std::string& out = run.out;
    ASSERT_EQ(run.exitCode, 0) << out << run.err;

    EXPECT_THAT(out, HasSubstr(": Nie znaleziono pliku z danymi meteo w folderze: \n"))
        << "the interrupted measurement";
    EXPECT_THAT(out, HasSubstr(": Koniec\n"));
    std::vector<std::string> written;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with(test.path().string()) || line.find("/probka/") != std::string::npos)
            continue;
        EXPECT_TRUE(fs::exists(line)) << line;
        written.push_back(fs::path(line).filename().string());
    }
    EXPECT_THAT(written, testing::UnorderedElementsAre(
                             "resultsSheet.xlsm", "pusta.txt", "probka.txt", "dane.txt",
                             "resultsSheetLudzie.xlsm", "pustaLudzie.txt", "probkaLudzie.txt",
                             "daneLudzie.txt", "podglad_probka.png", "podglad_probkaLudzie.png"));
}

} // namespace
} // namespace sonavel::e2e
