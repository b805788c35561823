// The chamber kind's steps of stage 2 run in this process on the fixture workbooks, with dialogs
// answered from queues. The report cards are typeset by a real lualatex run of a small stand-in for
// the card document that puts the settings file it was given into its PDF, so that every card's
// settings can be read from the card the pipeline filed under the card's name.

#include "chamber/report_stage.h"
#include "core/typesetting.h"
#include "platform/files.h"
#include "platform/stage_end.h"
#include "support/pdf_tools.h"
#include "support/recording_dialogs.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace sonavel {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

const fs::path fixtures = fs::path(SONAVEL_FIXTURES_DIR) / "chamber";
const fs::path templates = fs::path(SONAVEL_SOURCE_DIR) / "resources/reports/reverbChamberAbs/latex";
const fs::path samplePhoto = fs::path(SONAVEL_FIXTURES_DIR) / "tex" / "sample.jpg";

// Stands in for the card document: one empty page per card whose PDF title is the settings file the
// card was given. Cards of one run are listed in "<job>.cards" and accounted for in "<job>.pages", as the
// real document does; so the settings are found in the PDF the pipeline split off and moved to the card's
// own name.
constexpr const char* cardStub = R"(\directlua{dofile("stub.lua")}\csname @@end\endcsname
)";
constexpr const char* cardStubLua = R"lua(local dir = ""
for i = 1, #arg do
  if arg[i] == "-output-directory" then dir = arg[i + 1] .. "/" end
end
local function read(name)
  local file = io.open(dir .. name, "rb")
  if not file then return nil end
  local text = file:read("a")
  file:close()
  return text
end
local function literal(text)
  return (text:gsub("[\\()]", "\\%0"):gsub("\n", "\\n"):gsub("\t", "\\t"))
end
local list = read(tex.jobname .. ".cards")
if not list then
  pdf.setinfo("/Title (" .. literal(assert(read("reportCardConfig.tex"))) .. ")")
  tex.sprint("\\shipout\\hbox{}")
  return
end
local pages = assert(io.open(dir .. tex.jobname .. ".pages", "wb"))
local page = 0
for name in list:gmatch("[^\n]+") do
  page = page + 1
  pages:write(page, "\t", page, "\t", name, "\t\t", literal(assert(read(name))), "\t\t\t\n")
  tex.sprint("\\shipout\\hbox{}")
end
pages:close()
)lua";

std::map<std::string, std::string> definitions(const std::string& text) {
    std::map<std::string, std::string> values;
    static const std::regex line(R"(\\def \\([A-Za-z]+)\{(.*)\})");
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
        values[(*it)[1]] = (*it)[2];
    return values;
}

// The settings that the stand-in card document gave the card's PDF as its title.
std::map<std::string, std::string> cardSettings(const fs::path& pdf) {
    return definitions(e2e::toolOutput("pdfinfo", {QString::fromStdString(pdf.string())}));
}

std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    if (fs::exists(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
    return names;
}

std::set<std::string> keysOf(const ReverbResults& results) {
    std::set<std::string> keys;
    for (const auto& [key, present] : {std::pair{"alpha_w", results.alpha_w.has_value()},
                                       {"alpha", results.alpha.has_value()},
                                       {"alpha_ludzie", results.alpha_ludzie.has_value()},
                                       {"a", results.a.has_value()},
                                       {"a_ludzie", results.a_ludzie.has_value()}})
        if (present)
            keys.insert(key);
    return keys;
}

// Line `index` (from 0) of a text.
std::string lineOf(const std::string& text, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i)
        start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
}

// Each test works in a resource folder of its own (the working directory, as in a stage process)
// beside its job folders, with the kind's tables at their defaults.
class ChamberSteps : public testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        resources_ = root_ / "reverbChamberAbs";
        fs::create_directories(resources_ / "latex");
        fs::copy_file(templates / "reportCardConfigBase.tex", resources_ / "latex/reportCardConfigBase.tex");
        fs::copy_file(templates / "reportDetailsBase.tex", resources_ / "latex/reportDetailsBase.tex");
        texFolder_ = root_ / "stub-latex";
        fs::create_directories(texFolder_);
        writeFileAtomic(texFolder_ / "reportCardFramePL.tex", cardStub);
        writeFileAtomic(texFolder_ / "stub.lua", cardStubLua);
        fs::current_path(resources_);
        tables_ = defaultReverberationChamberMappings();
        generator_ =
            std::make_unique<ReverberationChamberReportGenerator>(tables_, texFolder_.string() + "/");
        // As the stage reads it before any step: the test laboratory.
        generator_->lab_profile = readLabProfile(fs::path(SONAVEL_FIXTURES_DIR) / "lab-profile");
        dialogs_ = &test::installRecordingDialogs();
    }
    void TearDown() override {
        installDialogs(nullptr);
        fs::current_path(previous_);
    }

    // A job folder with the workbook (and the people workbook) under their usual names and a photo.
    fs::path job(const std::string& name, const std::string& results, const std::string& people = "") {
        const fs::path folder = root_ / name;
        fs::create_directories(folder);
        fs::copy_file(fixtures / results, folder / "resultsSheet.xlsm");
        if (!people.empty())
            fs::copy_file(fixtures / people, folder / "resultsSheetLudzie.xlsm");
        fs::copy_file(samplePhoto, folder / "zdjęcie #1_a.jpg");
        return folder;
    }

    // The first two steps with the workbook and photo chosen; `peoplePhoto` answers the people
    // photo chooser when it comes.
    void chooseAndLoad(const fs::path& folder, const std::string& peoplePhoto = "") {
        dialogs_->fileAnswers = {(folder / "resultsSheet.xlsm").string(),
                                 (folder / "zdjęcie #1_a.jpg").string(), peoplePhoto};
        generator_->ask_for_input_files();
        generator_->load_data_from_spreadsheets();
    }

    std::string value(const MappingTable& table, const std::string& key) const { return table.at(key).value; }

    const test::TempFolder folder_;
    const fs::path root_ = folder_.path();
    fs::path resources_;
    fs::path texFolder_;
    reverberation_chamber_mappings tables_;
    std::unique_ptr<ReverberationChamberReportGenerator> generator_;
    test::RecordingDialogs* dialogs_ = nullptr;

private:
    fs::path previous_;
};

TEST_F(ChamberSteps, ChoosersLastPathReportFolderAndPhotoPath) {
    const fs::path folder = job("Zlecenie 3", "results_alpha_en.xlsm");
    chooseAndLoad(folder);
    ASSERT_EQ(dialogs_->fileRequests.size(), 2u) << "no people photo without fotele";
    const FileRequest& workbook = dialogs_->fileRequests[0];
    EXPECT_EQ(workbook.filter.label, "Arkusz kalkulacyjny");
    EXPECT_EQ(workbook.filter.pattern, "*.xlsm");
    EXPECT_EQ(workbook.title, "");
    EXPECT_EQ(workbook.startFolder, ".");
    const FileRequest& photo = dialogs_->fileRequests[1];
    EXPECT_EQ(photo.filter.label, "Zdjecie próbki");
    EXPECT_EQ(photo.filter.pattern, "*.jpg");
    EXPECT_EQ(photo.startFolder, folder.string());
    EXPECT_EQ(readFileBytes("lastPath.txt"), folder.string());
    EXPECT_EQ(generator_->report_path, folder.string() + "/raport/");
    EXPECT_TRUE(fs::is_directory(folder / "raport"));

    // The sample's photo path is put in as chosen, never TeX-escaped; the workbook texts are.
    generator_->fix_formatting();
    generator_->set_known_dict_values();
    EXPECT_EQ(value(tables_.definitionsConfig, "zdjecieProbki"), (folder / "zdjęcie #1_a.jpg").string());
    EXPECT_EQ(value(tables_.definitionsConfig, "nazwaUstroju"), "Fotel Aria 100\\% \\& więcej");
    EXPECT_EQ(value(tables_.definitionsConfig, "dataPomiaru"), "14.10.26");
    EXPECT_EQ(value(tables_.definitionsConfig, "alphaWParams"), "(H)");
    EXPECT_EQ(value(tables_.reportConfig, "raportAlphaEN"), "x");
    EXPECT_EQ(value(tables_.reportConfig, "raportAlphaPL"), "");

    // The next run starts in the folder kept in lastPath.txt.
    tables_ = defaultReverberationChamberMappings();
    dialogs_->fileAnswers = {""};
    testing::internal::CaptureStdout();
    EXPECT_THROW(generator_->ask_for_input_files(), StageEnded);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(dialogs_->fileRequests.back().startFolder, folder.string());
}

TEST_F(ChamberSteps, CancelsAndTheEmDashEndTheStageWithTheirLogLines) {
    struct Case {
        std::string folder;
        std::vector<std::string> answers; // "W" the workbook, "P" the photo, "" a cancel
        std::vector<std::string> lines;
        bool lastPathWritten;
        bool reportFolder;
    };
    const std::string cancel = ": Nie wybrano pliku, kończę pracę\n";
    const std::string emDash =
        ": Sorry, w ścieżce znajduje się znak \"—\" - nie umiem sobie z nim poradzić :(\n";
    const std::string move = ": Proszę zmień lokalizację plików\n";
    const Case cases[] = {
        {"Anulowany arkusz", {""}, {cancel}, false, false},
        {"Anulowane zdjęcie", {"W", ""}, {cancel}, true, false},
        {"Zlecenie — 7", {"W", "P"}, {emDash, move}, true, false},
        {"Zlecenie - 7", {"W", "P"}, {}, true, true},
        {"Zlecenie – 7", {"W", "P"}, {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        fs::remove(resources_ / "lastPath.txt");
        const fs::path folder = job(c.folder, "results_alpha_en.xlsm");
        dialogs_->fileAnswers.clear();
        for (const auto& answer : c.answers)
            dialogs_->fileAnswers.push_back(answer == "W"   ? (folder / "resultsSheet.xlsm").string()
                                            : answer == "P" ? (folder / "zdjęcie #1_a.jpg").string()
                                                            : answer);
        testing::internal::CaptureStdout();
        bool ended = false;
        try {
            generator_->ask_for_input_files();
        } catch (const StageEnded&) {
            ended = true;
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ended, !c.reportFolder);
        for (const auto& line : c.lines)
            EXPECT_THAT(out, HasSubstr(line));
        if (c.lines.empty()) {
            EXPECT_EQ(out, "");
        }
        EXPECT_EQ(fs::exists(resources_ / "lastPath.txt"), c.lastPathWritten);
        EXPECT_EQ(fs::exists(folder / "raport"), c.reportFolder);
    }
}

TEST_F(ChamberSteps, PeoplePhotoIsAskedWheneverFoteleIsSetAndACancelLeavesItEmpty) {
    struct Case {
        const char* results;
        bool asked;
    };
    const fs::path peoplePhoto = root_ / "zdjęcia" / "widownia #2.jpg";
    fs::create_directories(peoplePhoto.parent_path());
    fs::copy_file(samplePhoto, peoplePhoto);
    int index = 0;
    for (const Case& c : {Case{"results_people_only.xlsm", true}, Case{"results_people_area.xlsm", true},
                          Case{"results_all.xlsm", true}, Case{"results_alpha_en.xlsm", false}}) {
        for (const std::string& answer : {std::string(), peoplePhoto.string()}) {
            SCOPED_TRACE(std::string(c.results) + " answer " + answer);
            tables_ = defaultReverberationChamberMappings();
            dialogs_->fileRequests.clear();
            const fs::path folder = job("Zlecenie " + std::to_string(++index), c.results);
            dialogs_->fileAnswers = {(folder / "resultsSheet.xlsm").string(),
                                     (folder / "zdjęcie #1_a.jpg").string()};
            generator_->ask_for_input_files();
            // The chooser starts where lastPath.txt says at that moment.
            writeFileAtomic("lastPath.txt", "/zdjęcia");
            dialogs_->fileAnswers = {answer};
            generator_->load_data_from_spreadsheets();
            ASSERT_EQ(dialogs_->fileRequests.size(), c.asked ? 3u : 2u);
            if (c.asked) {
                const FileRequest& request = dialogs_->fileRequests[2];
                EXPECT_EQ(request.filter.label, "Zdjecie próbki z ludzmi");
                EXPECT_EQ(request.filter.pattern, "*.jpg");
                EXPECT_EQ(request.startFolder, "/zdjęcia");
                EXPECT_EQ(value(tables_.definitionsConfig, "zdjecieZLudzmi"), answer);
            } else {
                EXPECT_EQ(value(tables_.definitionsConfig, "zdjecieZLudzmi"), "");
            }
        }
    }
}

// A photo the engine could not use ends the stage as soon as it is chosen, naming it: the sample
// photo before the report folder exists, the people photo before any definition file.
TEST_F(ChamberSteps, EveryChosenPhotoIsCheckedWhenChosen) {
    const std::string jpeg = readFileBytes(samplePhoto);
    struct Case {
        std::string file;
        std::optional<std::string> content; // nothing: the photo does not exist
        bool people;                        // chosen as the people photo, else as the sample photo
        std::string why;
    };
    const std::vector<Case> cases{
        {"notatka.jpg", "fotele, zdjęcie w drugim pliku\n", false, "nie jest plikiem JPEG"},
        {"puste.jpg", "", false, "jest puste"},
        {"ucięte.jpg", jpeg.substr(0, jpeg.size() / 2), false, "jest niepełne lub uszkodzone"},
        {"brak.jpg", std::nullopt, false, "nie istnieje"},
        {"ludzie ucięte.jpg", jpeg.substr(0, jpeg.size() / 2), true, "jest niepełne lub uszkodzone"},
        {"ludzie brak.jpg", std::nullopt, true, "nie istnieje"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        tables_ = defaultReverberationChamberMappings();
        const fs::path folder = job("Zdjęcia " + std::to_string(++index), "results_people_only.xlsm");
        const fs::path bad = folder / c.file;
        if (c.content)
            writeFileAtomic(bad, *c.content);
        const fs::path good = folder / "zdjęcie #1_a.jpg";
        dialogs_->fileAnswers = {(folder / "resultsSheet.xlsm").string(), (c.people ? good : bad).string(),
                                 bad.string()};
        try {
            generator_->ask_for_input_files();
            generator_->load_data_from_spreadsheets();
            ADD_FAILURE() << "accepted";
        } catch (const StageError& error) {
            EXPECT_THAT(error.what(), HasSubstr("zdjęcie " + bad.string() + " " + c.why));
        }
        EXPECT_EQ(fs::exists(folder / "raport"), c.people);
        EXPECT_EQ(filesIn(folder / "raport"), std::set<std::string>{});
    }
}

TEST_F(ChamberSteps, ResultTablesAndDataFilesFollowTheFlags) {
    struct Case {
        const char* results;
        const char* people; // copied as resultsSheetLudzie.xlsm when given
        std::set<std::string> keys;
        std::set<std::string> files;
    };
    const Case cases[] = {
        {"results_alpha_en.xlsm", nullptr, {"alpha_w", "alpha"}, {"dataAw.csv", "dataAlpha.csv"}},
        {"results_no_flags.xlsm", nullptr, {}, {}},
        // People mode without any card: the people workbook is never opened, so it may be missing.
        {"results_people_only.xlsm", nullptr, {}, {}},
        // Only A cards: the people workbook is read for a_ludzie alone; its broken alpha column
        // (G52 holds text) is never touched.
        {"results_people_area.xlsm",
         "results_bad_text.xlsm",
         {"a", "a_ludzie"},
         {"dataA.csv", "dataALudzie.csv"}},
        {"results_all.xlsm",
         "people.xlsm",
         {"alpha_w", "alpha", "alpha_ludzie", "a", "a_ludzie"},
         {"dataAw.csv", "dataAlpha.csv", "dataAlphaLudzie.csv", "dataA.csv", "dataALudzie.csv"}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.results);
        tables_ = defaultReverberationChamberMappings();
        generator_->book.reset();
        const fs::path folder = job("Wyniki " + std::to_string(++index), c.results, c.people ? c.people : "");
        chooseAndLoad(folder);
        generator_->results = generator_->load_sample_results();
        EXPECT_EQ(keysOf(*generator_->results), c.keys);
        generator_->export_results_as_csv();
        EXPECT_EQ(filesIn(folder / "raport"), c.files);
    }
    // The last case: the people tables come from the people workbook.
    EXPECT_EQ(lineOf(readFileBytes(root_ / "Wyniki 5/raport/dataAlphaLudzie.csv"), 12),
              "1600 4.83 2.47 1.15 1.00");
    EXPECT_EQ(lineOf(readFileBytes(root_ / "Wyniki 5/raport/dataALudzie.csv"), 12), "1600 4.83 2.47 5.7 5.7");
    EXPECT_EQ(
        readFileBytes(root_ / "Wyniki 5/raport/dataAw.csv"),
        "124 0.62 0.65\n250 0.60 0.65\n500 0.80 0.85\n1000 0.90 0.85\n2000 0.95 0.85\n4000 1.00 0.75\n");
    const std::string alpha = readFileBytes(root_ / "Wyniki 5/raport/dataAlpha.csv");
    EXPECT_THAT(alpha, testing::StartsWith("100 2.67 7.12 0.12 0.38\n125 7.35 5.05 0.36 0.35\n"));
    EXPECT_EQ(std::count(alpha.begin(), alpha.end(), '\n'), 18);
}

TEST_F(ChamberSteps, PeopleWorkbookProblemsEndTheStageBeforeAnyTableOrCard) {
    struct Case {
        const char* people;
        std::vector<std::string> mentions;
    };
    const Case cases[] = {
        {nullptr, {"resultsSheetLudzie.xlsm", "nie znaleziono", "\"DANE\"", "B53"}},
        {"people_no_obliczenia.xlsm", {"resultsSheetLudzie.xlsm", "Obliczenia"}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.people ? c.people : "no people workbook");
        tables_ = defaultReverberationChamberMappings();
        generator_->book.reset();
        const fs::path folder =
            job("Ludzie " + std::to_string(++index), "results_all.xlsm", c.people ? c.people : "");
        chooseAndLoad(folder, "");
        try {
            generator_->build_data_tables_and_report_cards();
            generator_->finish_report_cards();
            ADD_FAILURE() << "no error";
        } catch (const std::exception& error) {
            EXPECT_THAT(error.what(), HasSubstr(folder.string()));
            for (const auto& mention : c.mentions)
                EXPECT_THAT(error.what(), HasSubstr(mention));
        }
        EXPECT_EQ(filesIn(folder / "raport"), std::set<std::string>{});
    }
}

TEST_F(ChamberSteps, EveryCardInOrderWithItsOwnSettingsAndGraphScale) {
    const fs::path folder = job("Karty", "results_all.xlsm", "people.xlsm");
    chooseAndLoad(folder, "");
    reportOutcome().start();
    typesettingProgress().start();
    testing::internal::CaptureStdout();
    generator_->build_data_tables_and_report_cards();
    generator_->finish_report_cards();
    const std::string out = testing::internal::GetCapturedStdout();
    typesettingProgress().finish();

    struct Card {
        const char* name;
        const char* title; // as the progress window and an error report name the card
        const char* dataFile;
        const char* type;
        const char* lang;
        const char* max;
        const char* tick;
        const char* people;
        const char* precision;
        const char* number; // among the results sheets; a Polish and an English card share it
    };
    // Without people the coefficient stays below 1 and the area below 5 m2; with people both rise above.
    const Card cards[] = {
        {"raportAlphaPL", "Karta: współczynnik pochłaniania (PL)", "dataAlpha.csv", "alpha", "polish", "1.0",
         "0.1", "", "2", "1"},
        {"raportAlphaLudziePL", "Karta: współczynnik pochłaniania, z ludźmi (PL)", "dataAlphaLudzie.csv",
         "alpha", "polish", "1.2", "0.1", "tak", "2", "2"},
        {"raportAlphaEN", "Karta: współczynnik pochłaniania (EN)", "dataAlpha.csv", "alpha", "english", "1.0",
         "0.1", "", "2", "1"},
        {"raportAlphaLudzieEN", "Karta: współczynnik pochłaniania, z ludźmi (EN)", "dataAlphaLudzie.csv",
         "alpha", "english", "1.2", "0.1", "tak", "2", "2"},
        {"raportAPL", "Karta: chłonność akustyczna (PL)", "dataA.csv", "A", "polish", "5", "0.5", "", "1",
         "3"},
        {"raportALudziePL", "Karta: chłonność akustyczna, z ludźmi (PL)", "dataALudzie.csv", "A", "polish",
         "10", "1.0", "tak", "1", "4"},
        {"raportAEN", "Karta: chłonność akustyczna (EN)", "dataA.csv", "A", "english", "5", "0.5", "", "1",
         "3"},
        {"raportALudzieEN", "Karta: chłonność akustyczna, z ludźmi (EN)", "dataALudzie.csv", "A", "english",
         "10", "1.0", "tak", "1", "4"},
    };
    EXPECT_TRUE(reportOutcome().failures().empty()) << out;
    EXPECT_EQ(reportOutcome().attempted(), 8);
    std::vector<std::string> titles;
    std::set<std::string> pdfs;
    std::size_t previous = 0;
    for (const Card& card : cards) {
        SCOPED_TRACE(card.name);
        titles.push_back(card.title);
        pdfs.insert(std::string(card.name) + ".pdf");
        const std::size_t at = out.find(std::string(": Generowanie karty pomiarowej ") + card.name + "\n");
        ASSERT_NE(at, std::string::npos);
        EXPECT_GE(at, previous) << "cards out of order";
        previous = at;
        const std::map<std::string, std::string> expected{
            {"dataFile", card.dataFile},    {"reportType", card.type},
            {"reportLang", card.lang},      {"reportGraphMaxVal", card.max},
            {"reportGraphTick", card.tick}, {"foteleLudzie", card.people},
            {"raportDLa", "1.0"},           {"reportResultPrecision", card.precision},
            {"numerKarty", card.number}};
        EXPECT_EQ(cardSettings(folder / "raport" / (std::string(card.name) + ".pdf")), expected);
    }
    // The progress window names every card while its run works.
    for (const std::string& title : titles)
        EXPECT_TRUE(
            std::any_of(dialogs_->progress.begin(), dialogs_->progress.end(),
                        [&](const std::string& shown) { return shown.find(title) != std::string::npos; }))
            << title << " in " << testing::PrintToString(dialogs_->progress);
    std::set<std::string> written;
    for (const std::string& name : filesIn(folder / "raport"))
        if (name.ends_with(".pdf"))
            written.insert(name);
    EXPECT_EQ(written, pdfs);
}

TEST_F(ChamberSteps, OnlyTheEnglishAlphaCardWhenOnlyItIsAsked) {
    const fs::path folder = job("Tylko EN", "results_alpha_en.xlsm");
    chooseAndLoad(folder);
    testing::internal::CaptureStdout();
    generator_->build_data_tables_and_report_cards();
    generator_->finish_report_cards();
    const std::string out = testing::internal::GetCapturedStdout();
    std::set<std::string> written;
    for (const std::string& name : filesIn(folder / "raport"))
        if (name.ends_with(".csv") || name.ends_with(".pdf"))
            written.insert(name);
    EXPECT_EQ(written, (std::set<std::string>{"dataAw.csv", "dataAlpha.csv", "raportAlphaEN.pdf"}));
    const auto settings = cardSettings(folder / "raport/raportAlphaEN.pdf");
    EXPECT_EQ(settings.at("raportDLa"), "");
    EXPECT_EQ(settings.at("reportLang"), "english");
    // The fixture job has no measurement files, so the check of its results says it was skipped.
    EXPECT_THAT(out, HasSubstr(": Sprawdzenie wyników pominięto: w folderze " + folder.string() +
                               " brak plików pusta.txt, probka.txt i dane.txt (zapisuje je etap 1)\n"));
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << out;
}

// Stage 3 on its own asks for the workbook without a start folder; a cancel ends it quietly before
// any file is read or the database is asked (the filing itself is tested against the test server).
// The report cites the profile's edition of EN 1793-1; the workbook computes the categories of the
// edition in DLa!J29. A difference is named before anything is typeset.
TEST_F(ChamberSteps, ADLaEditionOtherThanTheWorkbooksIsWarnedOf) {
    const fs::path folder = job("DLa", "results_all.xlsm", "people.xlsm");
    chooseAndLoad(folder);
    EXPECT_TRUE(generator_->report_warnings.empty()) << testing::PrintToString(generator_->report_warnings);

    generator_->lab_profile->standardDLa = {"PN-EN 1793-1:1999", "EN 1793-1:1997"};
    generator_->report_warnings.clear();
    generator_->book.reset();
    chooseAndLoad(job("DLa 1999", "results_all.xlsm", "people.xlsm"));
    ASSERT_EQ(generator_->report_warnings.size(), 1u);
    EXPECT_THAT(generator_->report_warnings[0], HasSubstr("PN-EN 1793-1:1999 (kategorie DLα wydania 1997"));
    EXPECT_THAT(generator_->report_warnings[0], HasSubstr("arkusz \"DLa\", komórka J29"));
}

TEST(ChamberDlaEdition, TheStandardsYearNamesItsCategories) {
    struct Case {
        const char* designation;
        std::optional<acoustics::DlaScale> scale;
    };
    for (const Case& c : {Case{"PN-EN 1793-1:2017-06", acoustics::DlaScale::En1793_2012},
                          Case{"EN 1793-1:2012", acoustics::DlaScale::En1793_2012},
                          Case{"PN-EN 1793-1:1999", acoustics::DlaScale::En1793_1997},
                          Case{"EN 1793-1", std::nullopt}, Case{"EN 1793-1:20xx", std::nullopt}})
        EXPECT_EQ(dlaScaleOfStandard(c.designation), c.scale) << c.designation;
}

TEST_F(ChamberSteps, DatabaseStepOnItsOwnEndsQuietlyWhenNoWorkbookIsChosen) {
    dialogs_->fileAnswers = {""};
    testing::internal::CaptureStdout();
    EXPECT_THROW(generator_->add_results_do_db(), StageEnded);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::to_string(::getpid()) + ": Nie wybrano pliku, kończę pracę\n");
    ASSERT_EQ(dialogs_->fileRequests.size(), 1u);
    EXPECT_EQ(dialogs_->fileRequests[0].filter.label, "Arkusz kalkulacyjny");
    EXPECT_EQ(dialogs_->fileRequests[0].filter.pattern, "*.xlsm");
    EXPECT_EQ(dialogs_->fileRequests[0].startFolder, "");
    EXPECT_FALSE(fs::exists(resources_ / "lastPath.txt"));
    EXPECT_FALSE(generator_->results.has_value());
}

} // namespace
} // namespace sonavel
