// Stage 2 of the impedance tube kind under the faults a lab meets, run for real: the sonavel
// executable with answer files, the fixture workbooks, real photos and real lualatex runs. Every run
// must end either complete (status 0, every expected PDF present, valid for pdfinfo and made by this
// run) or with a non-zero status and an error report naming the cause; never in between.

#include "platform/files.h"
#include "support/pdf_tools.h"
#include "support/stage_process.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace sonavel::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::HasSubstr;
using testing::Not;

const fs::path fixtures = fs::path(SONAVEL_FIXTURES_DIR) / "tube";
const fs::path examplePhotos = fs::path(SONAVEL_SOURCE_DIR) / "examples" / "impedance-tube" / "zdjecia";

// The run ended normally: every expected PDF is there, valid, and newer than the run's start.
void expectComplete(const Finished& run, const fs::path& report, const std::vector<std::string>& pdfs,
                    fs::file_time_type started) {
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr(": Koniec\n"));
    EXPECT_THAT(run.err, Not(HasSubstr("Błąd")));
    for (const std::string& pdf : pdfs) {
        SCOPED_TRACE(pdf);
        ASSERT_TRUE(fs::exists(report / pdf));
        EXPECT_TRUE(validPdf(report / pdf));
        EXPECT_GE(fs::last_write_time(report / pdf), started) << "left over from an earlier run";
    }
}

// The run ended with an error report naming every cause, and said nothing of an end as planned.
void expectFailed(const Finished& run, const std::vector<std::string>& causes) {
    EXPECT_NE(run.exitCode, 0) << run.out;
    EXPECT_THAT(run.err, HasSubstr(": Błąd: "));
    for (const std::string& cause : causes)
        EXPECT_THAT(run.err, HasSubstr(cause));
    EXPECT_THAT(run.out, Not(HasSubstr("Koniec")));
}

class TubeStageFaults : public testing::Test {
protected:
    void SetUp() override { resources_ = copyAllResources(temp_.path() / "app", "impedanceTubeAbs"); }

    // A job folder with the results workbook and the tube export under their usual names.
    fs::path job(const std::string& name, const std::string& results, const std::string& exportFile) {
        const fs::path folder = temp_.path() / name;
        fs::create_directories(folder / "zdjecia");
        fs::copy_file(fixtures / results, folder / "resultsSheet.xlsm");
        fs::copy_file(fixtures / exportFile, folder / "eksport.xls");
        return folder;
    }

    // A copy of an example photo under the given name in the job's folder.
    static fs::path photo(const fs::path& folder, const std::string& name,
                          const char* example = "zdjęcie pianka.jpg") {
        fs::create_directories((folder / name).parent_path());
        fs::copy_file(examplePhotos / example, folder / name, fs::copy_options::overwrite_existing);
        return folder / name;
    }

    // The answers of one stage-2 run on the job: both workbooks, one chooser with all the photos,
    // the confirmations (null: closed) and "no" to the database question.
    static fs::path answers(const fs::path& folder, const std::vector<fs::path>& photos,
                            const std::vector<json>& confirmations,
                            const std::string& name = "answers.json") {
        json list = json::array();
        list.push_back(
            {{"dialog", "file"}, {"filter", "*.xlsm"}, {"answer", (folder / "resultsSheet.xlsm").string()}});
        list.push_back(
            {{"dialog", "file"}, {"filter", "*.xls"}, {"answer", (folder / "eksport.xls").string()}});
        json chosen = json::array();
        for (const fs::path& path : photos)
            chosen.push_back(path.string());
        list.push_back({{"dialog", "files"}, {"answer", chosen}});
        for (const json& confirmation : confirmations)
            list.push_back({{"dialog", "confirm"}, {"answer", confirmation}});
        list.push_back({{"dialog", "yesno"}, {"answer", false}});
        const fs::path file = folder / name;
        writeFileAtomic(file, list.dump(2));
        return file;
    }

    QStringList stage2() const { return tubeStage(2, resources_); }

    ChildProcess start(const QStringList& arguments, const fs::path& answerFile,
                       std::map<QString, QString> extra = {}) const {
        return ChildProcess(arguments, answeredEnvironment(answerFile, std::move(extra)));
    }

    std::map<QString, QString> engineWrapper(const std::string& before) {
        return e2e::engineWrapper(temp_.path() / ("bin-" + std::to_string(++wrappers_)), before);
    }

    TempFolder temp_;
    fs::path resources_;
    int wrappers_ = 0;
};

TEST_F(TubeStageFaults, APhotoTheEngineCouldNotUseEndsTheStageBeforeAnythingIsTypeset) {
    const std::string jpeg = readFileBytes(examplePhotos / "zdjęcie wełna.jpg");
    struct Case {
        std::string file;
        std::optional<std::string> content; // nothing: the photo does not exist
        std::string why;
    };
    const std::vector<Case> cases{
        {"notatka.jpg", "Pianka 10 mm, zdjęcie w drugim pliku\n", "nie jest plikiem JPEG"},
        {"puste.jpg", "", "jest puste"},
        {"ucięte.jpg", jpeg.substr(0, jpeg.size() / 2), "jest niepełne lub uszkodzone"},
        {"brak.jpg", std::nullopt, "nie istnieje"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path folder = job("Zlecenie " + std::to_string(++index), "results_polish_cards.xlsm",
                                    "export_no_impedance.xls");
        const fs::path bad = folder / "zdjecia" / c.file;
        if (c.content)
            writeFileAtomic(bad, *c.content);
        const fs::path file = answers(folder, {bad, photo(folder, "zdjecia/filc.jpg")}, {});
        const Finished run = start(stage2(), file).finish();
        expectFailed(run, {"zdjęcie " + bad.string() + " " + c.why});
        EXPECT_EQ(pdfsIn(folder / "raport"), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(folder / "raport" / "definitions.tex"));
    }
}

// The measurement date's formula failed: printed and filed, its error code would pass for a date.
TEST_F(TubeStageFaults, AFormulaErrorInTheWorkbookEndsTheStageBeforeAnythingIsWritten) {
    const fs::path folder = job("Zlecenie 8", "results_error_date.xlsm", "export_no_impedance.xls");
    const fs::path foam = photo(folder, "zdjecia/pianka.jpg");
    const fs::path felt = photo(folder, "zdjecia/filc.jpg", "zdjęcie filc.jpg");
    const Finished run = start(stage2(), answers(folder, {foam, felt}, {nullptr, nullptr})).finish();
    expectFailed(run, {"plik " + (folder / "resultsSheet.xlsm").string() +
                       ", arkusz \"DANE\", komórka B38 (dataPomiaru): komórka zawiera błąd formuły #N/A"});
    EXPECT_EQ(pdfsIn(folder / "raport"), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(folder / "raport" / "definitions.tex"));
}

TEST_F(TubeStageFaults, TypedTextsPrintAsTypedAndLongNamesGetAShortUniqueFile) {
    const std::string jobName = "Zlecenie {50%} #2 ~ & ł";
    const fs::path folder = job(jobName, "results_polish_cards.xlsm", "export_odd_names.xls");
    // A file that TeX would find by its plain name, were a typed "\input" run.
    fs::create_directories(folder / "raport");
    writeFileAtomic(folder / "raport" / "sekret.tex", "TAJNE-123\n");
    const fs::path photos = fs::path("zdjęcia {a} 50% #1 _x ~y &z");
    const fs::path first = photo(folder, (photos / "wełna {1} ą%.jpg").string(), "zdjęcie wełna.jpg");
    const fs::path second = photo(folder, (photos / "płyta & #2_~.jpg").string());
    const std::string typedName = "Płyta {B} 100% & \\input{sekret.tex} ~_^$#";
    const fs::path file =
        answers(folder, {first, second},
                {nullptr, {{"name", typedName}, {"nameEn", "Board"}, {"thickness", "40 {±2}"}}});
    // An earlier run left a broken main report under this run's name.
    writeFileAtomic(folder / "raport" / (jobName + ".pdf"), "%PDF-1.5 broken");

    const auto started = fs::file_time_type::clock::now();
    const Finished run = start(stage2(), file).finish();

    const fs::path report = folder / "raport";
    std::vector<std::string> cards = pdfsIn(report);
    std::erase(cards, jobName + ".pdf");
    ASSERT_EQ(cards.size(), 2u) << testing::PrintToString(pdfsIn(report)) << run.out << run.err;
    // Sorted: the board whose "/" cannot be in a file name, then the wool whose name is too long.
    EXPECT_TRUE(std::regex_match(
        cards[0], std::regex("reportCardPłyta 50_50 \\{B\\} 100% & \\\\x #1 ~ 40-[0-9a-f]{8}PL\\.pdf")))
        << cards[0];
    EXPECT_TRUE(
        std::regex_match(cards[1], std::regex("reportCardWełna mineralna o bardzo .*-[0-9a-f]{8}PL\\.pdf")))
        << cards[1];
    EXPECT_LE(cards[1].size(), 255u);
    std::vector<std::string> expected = cards;
    expected.push_back(jobName + ".pdf");
    expectComplete(run, report, expected, started);

    const std::string mainReport = pdfFlatText(report / (jobName + ".pdf"));
    SCOPED_TRACE(mainReport);
    // Both cards are pages of the main report.
    std::size_t cardPages = 0;
    for (std::size_t at = mainReport.find("dźwięku α"); at != std::string::npos;
         at = mainReport.find("dźwięku α", at + 1))
        ++cardPages;
    EXPECT_EQ(cardPages, 2u);
    for (const std::string& typed :
         {typedName + ", grubość 40 {±2} mm", std::string("Wełna mineralna o bardzo")})
        EXPECT_THAT(mainReport, HasSubstr(typed));
    EXPECT_THAT(mainReport, Not(HasSubstr("TAJNE-123")));
    const std::string card = pdfFlatText(report / cards[0]);
    EXPECT_THAT(card, HasSubstr(typedName));
    EXPECT_THAT(card, HasSubstr("40 {±2} mm"));
    EXPECT_THAT(card, Not(HasSubstr("TAJNE-123")));
}

TEST_F(TubeStageFaults, APhotoGoneAtTypesettingFailsItsCardAndTheMainReportThenARerunCompletes) {
    const fs::path folder = job("Zlecenie 5", "results_polish_cards.xlsm", "export_no_impedance.xls");
    const fs::path foam = photo(folder, "zdjecia/pianka.jpg");
    const fs::path felt = photo(folder, "zdjecia/filc.jpg", "zdjęcie filc.jpg");
    const fs::path file = answers(folder, {foam, felt}, {nullptr, nullptr});
    const fs::path report = folder / "raport";
    // An earlier run's documents under the names of this run's documents.
    fs::create_directories(report);
    writeFileAtomic(report / "Zlecenie 5.pdf", "an earlier report");
    writeFileAtomic(report / "reportCardPianka10PL.pdf", "an earlier card");

    // The photo passes the check when chosen and is gone when the engine starts.
    const Finished failed = start(stage2(), file, engineWrapper("rm -f '" + foam.string() + "'")).finish();
    expectFailed(failed,
                 {"- Karta: Pianka10 (PL) (plik \"reportCardPianka10PL.pdf\"): ",
                  "Nie znaleziono pliku " + foam.string(),
                  "Dziennik programu lualatex: " + (report / "reportCardPianka10PL-błąd.txt").string(),
                  "Usunięto starszy plik \"reportCardPianka10PL.pdf\"",
                  "- Raport główny (PL) (plik \"Zlecenie 5.pdf\"): nie został złożony",
                  "Usunięto starszy plik \"Zlecenie 5.pdf\""});
    EXPECT_EQ(pdfsIn(report), std::vector<std::string>{"reportCardFilc20PL.pdf"});
    EXPECT_TRUE(validPdf(report / "reportCardFilc20PL.pdf"));
    EXPECT_THAT(readFileBytes(report / "reportCardPianka10PL-błąd.txt"), HasSubstr("Nie znaleziono pliku"));

    photo(folder, "zdjecia/pianka.jpg");
    const auto started = fs::file_time_type::clock::now();
    expectComplete(start(stage2(), file).finish(), report,
                   {"reportCardPianka10PL.pdf", "reportCardFilc20PL.pdf", "Zlecenie 5.pdf"}, started);
    EXPECT_FALSE(fs::exists(report / "reportCardPianka10PL-błąd.txt"));
}

TEST_F(TubeStageFaults, OneStagePerJobFolderWhileOtherFoldersRunSideBySide) {
    const fs::path busy = job("Zlecenie 6", "results_polish_cards.xlsm", "export_no_impedance.xls");
    const fs::path other = job("Zlecenie 7", "results_polish_cards.xlsm", "export_no_impedance.xls");
    const std::vector<fs::path> busyPhotos{photo(busy, "zdjecia/a.jpg"), photo(busy, "zdjecia/b.jpg")};
    const std::vector<fs::path> otherPhotos{photo(other, "zdjecia/a.jpg"), photo(other, "zdjecia/b.jpg")};
    const fs::path gate = temp_.path() / "gate";
    // Both reports hold their (stub) engine until the test opens the gate, so they surely overlap.
    const auto held = [&](const fs::path& started) {
        return stubEngine(temp_.path() / ("bin-" + started.filename().string()),
                          ": > '" + started.string() + "'; while [ ! -e '" + gate.string() +
                              "' ]; do sleep 0.05; done");
    };
    const auto waitFor = [](const fs::path& marker, ChildProcess& process) {
        while (!fs::exists(marker)) {
            if (process.ended())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    };

    const auto started = fs::file_time_type::clock::now();
    ChildProcess first =
        start(stage2(), answers(busy, busyPhotos, {nullptr, nullptr}), held(temp_.path() / "first-typesets"));
    ASSERT_TRUE(waitFor(temp_.path() / "first-typesets", first)) << first.finish().err;

    // A second stage 2 and a stage 3 on the same job end at once, naming the folder.
    const std::string refusal = "nad zleceniem w folderze " + busy.string() + " pracuje już inny etap";
    expectFailed(start(stage2(), answers(busy, busyPhotos, {nullptr, nullptr}, "second.json")).finish(),
                 {refusal});
    const fs::path stage3Answers = temp_.path() / "stage3.json";
    writeFileAtomic(
        stage3Answers,
        json::array(
            {{{"dialog", "file"}, {"filter", "*.xlsm"}, {"answer", (busy / "resultsSheet.xlsm").string()}},
             {{"dialog", "file"}, {"filter", "*.xls"}, {"answer", (busy / "eksport.xls").string()}}})
            .dump());
    expectFailed(start(tubeStage(3, resources_), stage3Answers).finish(), {refusal});

    // A job in another folder goes ahead meanwhile.
    ChildProcess second = start(stage2(), answers(other, otherPhotos, {nullptr, nullptr}),
                                held(temp_.path() / "second-typesets"));
    ASSERT_TRUE(waitFor(temp_.path() / "second-typesets", second)) << second.finish().err;

    writeFileAtomic(gate, "");
    const std::vector<std::string> pdfs{"reportCardPianka10PL.pdf", "reportCardFilc20PL.pdf"};
    std::vector<std::string> busyPdfs = pdfs;
    busyPdfs.push_back("Zlecenie 6.pdf");
    std::vector<std::string> otherPdfs = pdfs;
    otherPdfs.push_back("Zlecenie 7.pdf");
    expectComplete(first.finish(), busy / "raport", busyPdfs, started);
    expectComplete(second.finish(), other / "raport", otherPdfs, started);
}

} // namespace
} // namespace sonavel::e2e
