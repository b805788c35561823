// Stage 2 of the reverberation chamber kind under the faults a lab meets, run for real: the sonavel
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
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sonavel::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::HasSubstr;
using testing::Not;

const fs::path fixtures = fs::path(SONAVEL_FIXTURES_DIR) / "chamber";
const fs::path samplePhoto = fs::path(SONAVEL_FIXTURES_DIR) / "tex" / "sample.jpg";

// The run ended normally: exactly the expected PDFs are there, valid, and newer than the run's start.
void expectComplete(const Finished& run, const fs::path& report, std::vector<std::string> pdfs,
                    fs::file_time_type started) {
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr(": Koniec\n"));
    EXPECT_THAT(run.err, Not(HasSubstr("Błąd")));
    std::sort(pdfs.begin(), pdfs.end());
    EXPECT_EQ(pdfsIn(report), pdfs);
    for (const std::string& pdf : pdfs) {
        SCOPED_TRACE(pdf);
        EXPECT_TRUE(validPdf(report / pdf));
        EXPECT_GE(fs::last_write_time(report / pdf), started) << "left over from an earlier run";
    }
}

// The run ended with an error report naming every cause, and neither ended as planned nor asked to
// file the measurement.
void expectFailed(const Finished& run, const std::vector<std::string>& causes) {
    EXPECT_NE(run.exitCode, 0) << run.out;
    EXPECT_THAT(run.err, HasSubstr(": Błąd: "));
    for (const std::string& cause : causes)
        EXPECT_THAT(run.err, HasSubstr(cause));
    EXPECT_THAT(run.out, Not(HasSubstr("Koniec")));
    EXPECT_THAT(run.out, Not(HasSubstr("dodaj wyniki do bazy danych")));
}

class ChamberStageFaults : public testing::Test {
protected:
    void SetUp() override { resources_ = copyAllResources(temp_.path() / "app", "reverbChamberAbs"); }

    // A job folder holding the workbook, the people workbook when given, and the sample photo.
    fs::path job(const std::string& name, const std::string& results, const std::string& people = "") {
        const fs::path folder = temp_.path() / name;
        fs::create_directories(folder / "zdjęcia");
        fs::copy_file(fixtures / results, folder / "resultsSheet.xlsm");
        if (!people.empty())
            fs::copy_file(fixtures / people, folder / "resultsSheetLudzie.xlsm");
        fs::copy_file(samplePhoto, folder / "zdjęcia" / "fotele #1.jpg");
        return folder;
    }

    // The answers of one stage-2 run: the workbook, the sample photo, the people photo when the
    // workbook asks for it, and "no" to the database question.
    static fs::path answers(const fs::path& folder, const fs::path& photo,
                            const std::optional<fs::path>& peoplePhoto = std::nullopt,
                            const std::string& name = "answers.json") {
        json list = json::array();
        list.push_back({{"dialog", "file"},
                        {"filterLabel", "Arkusz kalkulacyjny"},
                        {"answer", (folder / "resultsSheet.xlsm").string()}});
        list.push_back({{"dialog", "file"}, {"filterLabel", "Zdjecie próbki"}, {"answer", photo.string()}});
        if (peoplePhoto)
            list.push_back({{"dialog", "file"},
                            {"filterLabel", "Zdjecie próbki z ludzmi"},
                            {"answer", peoplePhoto->string()}});
        list.push_back({{"dialog", "yesno"}, {"title", "Dodaj do bazy danych"}, {"answer", false}});
        const fs::path file = folder / name;
        writeFileAtomic(file, list.dump(2));
        return file;
    }

    QStringList stage(int number) const { return chamberStage(number, resources_); }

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

TEST_F(ChamberStageFaults, AChosenPhotoTheEngineCouldNotUseEndsTheStageBeforeAnythingIsWritten) {
    struct Case {
        std::string file;
        std::string content;
        bool people; // chosen as the photo of the occupied seats
        std::string why;
    };
    const std::string jpeg = readFileBytes(samplePhoto);
    const std::vector<Case> cases{
        {"fotele.jpg", "zdjęcie w drugim pliku\n", false, "nie jest plikiem JPEG"},
        {"widownia.jpg", jpeg.substr(0, jpeg.size() / 2), true, "jest niepełne lub uszkodzone"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path folder = job("Zlecenie " + std::to_string(++index), "results_all.xlsm", "people.xlsm");
        const fs::path bad = folder / "zdjęcia" / c.file;
        writeFileAtomic(bad, c.content);
        const fs::path good = folder / "zdjęcia" / "fotele #1.jpg";
        const fs::path file = c.people ? answers(folder, good, bad) : answers(folder, bad);
        expectFailed(start(stage(2), file).finish(), {"zdjęcie " + bad.string() + " " + c.why});
        EXPECT_EQ(pdfsIn(folder / "raport"), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(folder / "raport" / "definitions.tex"));
    }
}

// The photo passes the check when chosen and is gone when the engine starts: the card fails with the
// engine's error, the main report is not typeset, older PDFs of both go, and a run after the photo is
// back completes.
TEST_F(ChamberStageFaults, AFailingCardEndsTheStageWithAnErrorReportAndNoMainReport) {
    const fs::path folder = job("Tylko EN", "results_alpha_en.xlsm");
    const fs::path photo = folder / "zdjęcia" / "fotele #1.jpg";
    const fs::path file = answers(folder, photo);
    const fs::path report = folder / "raport";
    fs::create_directories(report);
    writeFileAtomic(report / "Tylko EN.pdf", "an earlier report");
    writeFileAtomic(report / "raportAlphaEN.pdf", "an earlier card");

    const Finished failed = start(stage(2), file, engineWrapper("rm -f '" + photo.string() + "'")).finish();
    const std::string card = "Karta: współczynnik pochłaniania (EN)";
    expectFailed(failed,
                 {"nie udało się złożyć 2 z 2 dokumentów",
                  "- " + card + " (plik \"raportAlphaEN.pdf\"): ", "Nie znaleziono pliku " + photo.string(),
                  "Dziennik programu lualatex: " + (report / "raportAlphaEN-błąd.txt").string(),
                  "Usunięto starszy plik \"raportAlphaEN.pdf\"",
                  "- Raport główny (PL) (plik \"Tylko EN.pdf\"): nie został złożony, bo nie udało się "
                  "złożyć kart, które zawiera: " +
                      card,
                  "Usunięto starszy plik \"Tylko EN.pdf\""});
    EXPECT_THAT(failed.out, HasSubstr(": Uwaga: nie udało się złożyć dokumentu \"" + card + "\""));
    EXPECT_EQ(pdfsIn(report), std::vector<std::string>{});

    fs::copy_file(samplePhoto, photo);
    const auto started = fs::file_time_type::clock::now();
    expectComplete(start(stage(2), file).finish(), report, {"raportAlphaEN.pdf", "Tylko EN.pdf"}, started);
    EXPECT_FALSE(fs::exists(report / "raportAlphaEN-błąd.txt"));
}

// A Polish report of a job that asked only for the English result sheet shows that sheet; when the
// sheet is gone by the time the report is typeset, the report fails rather than come out without it.
TEST_F(ChamberStageFaults, AResultSheetGoneBeforeTheMainReportFailsIt) {
    const fs::path folder = job("Bez karty", "results_alpha_en.xlsm");
    const fs::path report = folder / "raport";
    const std::string removeSheet =
        "case \"$*\" in *mainReport.tex) rm -f '" + (report / "raportAlphaEN.pdf").string() + "';; esac";
    const Finished run =
        start(stage(2), answers(folder, folder / "zdjęcia" / "fotele #1.jpg"), engineWrapper(removeSheet))
            .finish();
    expectFailed(run, {"- Raport główny (PL) (plik \"Bez karty.pdf\"): ",
                       "Nie znaleziono karty raportowej raportAlphaEN.pdf"});
    EXPECT_EQ(pdfsIn(report), std::vector<std::string>{});
}

TEST_F(ChamberStageFaults, OneStagePerJobFolder) {
    const fs::path folder = job("Zlecenie 8", "results_alpha_en.xlsm");
    const fs::path photo = folder / "zdjęcia" / "fotele #1.jpg";
    const fs::path gate = temp_.path() / "gate";
    const fs::path typesets = temp_.path() / "typesets";
    // The first stage holds its (stub) engine until the test opens the gate.
    ChildProcess first =
        start(stage(2), answers(folder, photo),
              stubEngine(temp_.path() / "bin-stub", ": > '" + typesets.string() + "'; while [ ! -e '" +
                                                        gate.string() + "' ]; do sleep 0.05; done"));
    while (!fs::exists(typesets)) {
        ASSERT_FALSE(first.ended()) << first.finish().err;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // A second stage 2 and a stage 3 on the same job end at once, naming the folder.
    const std::string refusal = "nad zleceniem w folderze " + folder.string() + " pracuje już inny etap";
    expectFailed(start(stage(2), answers(folder, photo, std::nullopt, "second.json")).finish(), {refusal});
    const fs::path stage3Answers = temp_.path() / "stage3.json";
    writeFileAtomic(stage3Answers, json::array({{{"dialog", "file"},
                                                 {"filterLabel", "Arkusz kalkulacyjny"},
                                                 {"answer", (folder / "resultsSheet.xlsm").string()}}})
                                       .dump());
    expectFailed(start(stage(3), stage3Answers).finish(), {refusal});

    const auto started = fs::file_time_type::clock::now();
    writeFileAtomic(gate, "");
    expectComplete(first.finish(), folder / "raport", {"raportAlphaEN.pdf", "Zlecenie 8.pdf"}, started);
}

// A run killed while it typesets its first card: the previous run's card and main report are gone
// already, so the folder never holds the new cards beside an older main report.
TEST_F(ChamberStageFaults, ARunKilledHalfwayLeavesNoDocumentsOfTwoRuns) {
    const fs::path folder = job("Zlecenie 9", "results_alpha_en.xlsm");
    const fs::path report = folder / "raport";
    fs::create_directories(report);
    writeFileAtomic(report / "Zlecenie 9.pdf", "an earlier report");
    writeFileAtomic(report / "raportAlphaEN.pdf", "an earlier card");
    const fs::path engine = temp_.path() / "engine";
    const fs::path gate = temp_.path() / "gate";
    // The engine says it started and waits, never typesetting anything, until the gate opens.
    ChildProcess run = start(stage(2), answers(folder, folder / "zdjęcia" / "fotele #1.jpg"),
                             engineWrapper("echo $$ > '" + engine.string() + "'; while [ ! -e '" +
                                           gate.string() + "' ]; do sleep 0.05; done; exit 0"));
    const auto deadline = std::chrono::steady_clock::now() + test::processDeadline;
    while (!fs::exists(engine) && !run.ended() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(engine)) << "the first card was never typeset";
    run.stop();

    EXPECT_EQ(pdfsIn(report), std::vector<std::string>{});
    writeFileAtomic(gate, "");
    const fs::path engineProcess =
        "/proc/" + readFileBytes(engine).substr(0, readFileBytes(engine).find('\n'));
    while (fs::exists(engineProcess) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

} // namespace
} // namespace sonavel::e2e
