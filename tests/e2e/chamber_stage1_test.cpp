#include "platform/files.h"
#include "support/chamber_files.h"
#include "support/stage_process.h"

#include <chrono>
#include <gmock/gmock.h>
#include <sstream>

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

    Finished run(const std::string& answers) {
        writeFileAtomic(test_.path() / "answers.json", answers);
        ChildProcess stage(
            chamberStage(1, resources_),
            headlessEnvironment(
                {{"SONAVEL_ANSWERS", QString::fromStdString((test_.path() / "answers.json").string())},
                 {"SONAVEL_PREVIEW_DIR", QString::fromStdString(pictures_.string())},
                 {"TMPDIR", QString::fromStdString(temporary_.string())}}));
        Finished result = stage.finish();
        pid_ = std::to_string(stage.pid());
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

TEST_F(ChamberStage1Process, AMissingPeopleTemplateIsReportedAfterThePreviewsEnded) {
    add("probkaLudzie", 1, 2.0);
    fs::remove(resources_ / "excel/resultsSheetLudzie.xlsm");
    const Finished result = run("[" + folderAnswer + ", " + integer("Numer pomiaru pustej komory: ", 2, "1") +
                                ", " + integer("Numer pomiaru z próbką: ", 3, "1") + ", " +
                                integer("Numer pomiaru pustej komory: ", 2, "1") + ", " +
                                integer("Numer pomiaru z próbką i ludźmi: ", 1, "1") + "]");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, HasSubstr(line("Błąd: brak szablonu arkusza wyników: " +
                                           (resources_ / "excel/resultsSheetLudzie.xlsm").string())));
    EXPECT_TRUE(fs::exists(series_ / "dane.txt"));
    EXPECT_FALSE(fs::exists(series_ / "daneLudzie.txt"));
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
