// The report pipeline with a minimal kind, over the small TeX documents of fixtures/pipeline and a
// real lualatex.

#include "core/document_names.h"
#include "core/report_card.h"
#include "core/report_pipeline.h"
#include "platform/engine.h"
#include "platform/job_lock.h"
#include "platform/stage_end.h"
#include "support/pdf_tools.h"
#include "support/pipeline_support.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>
#include <thread>
#include <unistd.h>

namespace sonavel {
namespace {

namespace fs = std::filesystem;
using e2e::pdfText;
using test::occurrences;
using test::readWhole;
using test::writeWhole;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The four tables of the test kind; the generator works on these very objects.
struct KindTables {
    // Both entries point at sheet DANE, but TestKind sets their values itself instead of reading a
    // workbook.
    MappingTable definitionsConfig{
        {"tytulOpracowania", {"DANE", 2, 1, "tytulOpracowania", ""}},
        {"zleceniodawca", {"DANE", 22, 1, "zleceniodawca", ""}},
    };
    // raportEN has no macro: a non-empty value adds the English pass, and an empty one keeps the
    // run Polish only. reportLang starts as polish, and the English pass changes it.
    MappingTable reportConfig{
        {"kartyPL", {"DANE", 48, 1, "kartyPL", ""}},
        {"raportEN", {"DANE", 50, 1, "", ""}},
        {"reportLang", {"", 0, 0, "reportLang", "polish"}},
    };
    // TestKind fills all three for each card just before that card is typeset, so these defaults
    // are never printed.
    MappingTable reportCardConfig{
        {"nazwaUstroju", {"", 0, 0, "nazwaUstroju", ""}},
        {"reportLang", {"", 0, 0, "reportLang", ""}},
        {"gruboscProbki", {"", 0, 0, "gruboscProbki", ""}},
    };
    // Handed to the base only; no step of TestKind touches it.
    MappingTable dbConfig{{"producent_id", {"DANE", 62, 1, "", ""}}};
};

// One report card of the test kind: its job name and the sample name it prints.
struct Card {
    std::string job;
    // The default name is the one the full run expects to find printed on the card.
    std::string name = "Pianka PU";
};

// What the test kind's own steps do in place of reading workbooks.
struct KindInput {
    fs::path workbookFolder;
    std::string client = "Akustyka sp. z o.o.";
    // Empty by default, which keeps the run to the Polish report.
    std::string raportEN{};
    std::vector<Card> cards{}; // typeset in order
};

class TestKind final : public BaseReportGenerator {
public:
    TestKind(KindTables& tables, KindInput input, const fs::path& resources)
        : BaseReportGenerator(tables.definitionsConfig, tables.reportConfig, tables.reportCardConfig,
                              tables.dbConfig),
          input_(std::move(input)) {
        // Kept with a trailing slash; a later test shows that generateReportCard also takes the
        // folder without one.
        path2latexFiles = (resources / "latex").string() + "/";
    }

    void ask_for_input_files() override {
        record("ask_for_input_files");
        // The report folder sits inside the workbook folder, whose name becomes the main report's
        // job name, and it is created at once.
        report_path = (input_.workbookFolder / "raport").string() + "/";
        fs::create_directories(report_path);
    }
    void load_data_from_spreadsheets() override {
        record("load_data_from_spreadsheets");
        definitionsConfig.at("tytulOpracowania").value = "Pochłanianie dźwięku";
        definitionsConfig.at("zleceniodawca").value = input_.client;
        reportConfig.at("raportEN").value = input_.raportEN;
    }
    void fix_formatting() override { record("fix_formatting"); }
    void set_known_dict_values() override { record("set_known_dict_values"); }
    void build_config_file() override {
        record("build_config_file");
        BaseReportGenerator::build_config_file();
    }
    void make_local_dict_copy() override {
        record("make_local_dict_copy");
        BaseReportGenerator::make_local_dict_copy();
    }
    void build_data_tables_and_report_cards() override {
        record("build_data_tables_and_report_cards");
        std::vector<std::string> jobs;
        for (const Card& card : input_.cards)
            jobs.push_back(card.job);
        // Announcing all card names first lets the progress total count every card before the
        // first one is typeset; with one card and two languages, the full run starts at 0/5.
        announce_report_cards(jobs);
        for (const Card& card : input_.cards) {
            reportCardConfig.at("nazwaUstroju").value = card.name;
            reportCardConfig.at("gruboscProbki").value = "25";
            reportCardConfig.at("reportLang").value = "polish";
            // The same reportCardConfig object is refilled for every card, so each card is typeset
            // with only its own name.
            generateReportCard(card.job, reportCardConfig, report_path, path2latexFiles);
        }
    }
    void fill_missing_chapters() override { record("fill_missing_chapters"); }
    void copy_report_cards_to_workdir() override {
        record("copy_report_cards_to_workdir");
        BaseReportGenerator::copy_report_cards_to_workdir();
    }
    void build_main_report() override {
        record("build_main_report");
        BaseReportGenerator::build_main_report();
    }
    void clean_up() override {
        record("clean_up");
        // Read here because the base clean-up removes latexOut.log along with the other engine
        // by-products.
        logBeforeCleanUp = readWhole(report_path + "latexOut.log");
        BaseReportGenerator::clean_up();
    }
    void ask_results_to_db() override {
        record("ask_results_to_db");
        BaseReportGenerator::ask_results_to_db();
    }
    void add_results_do_db() override { record("add_results_do_db"); }

    std::vector<std::string> steps;
    std::string logBeforeCleanUp; // latexOut.log as the last language's runs left it

private:
    void record(std::string step) { steps.push_back(std::move(step)); }
    KindInput input_;
};

class PipelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        resources_ = scratch_.path() / "resources";
        fs::create_directories(resources_);
        // Each test gets its own copy of the TeX fixtures, because several tests edit, add or
        // remove files in it.
        fs::copy(fs::path(SONAVEL_FIXTURES_DIR) / "pipeline" / "latex", resources_ / "latex",
                 fs::copy_options::recursive);
    }
    // Removes the recording dialogs, so no later test reaches an object of this one.
    void TearDown() override { installDialogs(nullptr); }

    test::RecordingDialogs& answering(bool answer) {
        // The installed dialogs are handed back by reference, so a test can read their events
        // after the stage.
        return test::installRecordingDialogs(std::make_unique<test::RecordingDialogs>(answer));
    }

    fs::path workbookFolder(const std::string& name) const { return scratch_.path() / "pomiary" / name; }

    // Every line the stage prints is expected to start with the process id and a colon.
    std::string pid() const { return std::to_string(::getpid()) + ": "; }

    test::TempFolder scratch_;
    // Declared after scratch_, so the working folder is restored before the scratch folder is
    // removed.
    test::WorkingFolderGuard workingFolder_;
    // The stage reads the laboratory profile before its first step, so each test starts with the
    // fixture profile set.
    test::EnvironmentGuard labProfile_{"LAB_PROFILE",
                                       (fs::path(SONAVEL_FIXTURES_DIR) / "lab-profile").string()};
    fs::path resources_;
    KindTables tables_;
};

// Positions of the lines in `output`, in the order given; fails when one is missing or out of order.
void expectLinesInOrder(const std::string& output, const std::vector<std::string>& lines) {
    std::size_t from = 0;
    for (const std::string& line : lines) {
        // Searching from the end of the previous match enforces the given order, and the appended
        // newline makes each match run to a line end.
        const std::size_t at = output.find(line + "\n", from);
        ASSERT_NE(at, std::string::npos) << "missing or out of order: " << line << "\nin:\n" << output;
        // Together with the search, this checks that the match begins a line, so a line is not
        // found as the tail of a longer one.
        EXPECT_TRUE(at == 0 || output[at - 1] == '\n') << line;
        from = at + line.size();
    }
}

// Names of the report folder's entries, sorted.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void expectNoEngineLeftovers(const fs::path& report) {
    for (const std::string& name : entries(report)) {
        for (const char* suffix : {".aux", ".log", ".out", ".toc"})
            EXPECT_FALSE(name.ends_with(suffix)) << name;
        // sonavel-tmp- files are temporaries of engine runs, such as the one a crashed run leaves
        // behind in the full run test.
        EXPECT_FALSE(name.starts_with("sonavel-tmp-")) << name;
    }
}

TEST_F(PipelineTest, FullRunTypesetsCardsAndBothLanguagesThenCleansUpAndAsks) {
    const fs::path folder = workbookFolder("Job 12");
    const fs::path report = folder / "raport";
    fs::create_directories(report);
    // An upper-case .LOG is not an engine by-product and must survive clean-up.
    writeWhole(report / "NOTATKI.LOG", "operator's notes\n");
    // Documents of an earlier run under the names of this run's documents, one of them broken, and a
    // temporary file of a run that crashed.
    writeWhole(report / "Job 12.pdf", "%PDF-1.5 broken");
    // An old card under this run's card name, which the run must replace with a complete PDF.
    writeWhole(report / "reportCardPianka PU (#1) PL.pdf", "old card");
    writeWhole(report / "sonavel-tmp-1-1.pdf", "crashed run");
    test::RecordingDialogs& dialogs = answering(true);
    // raportEN is non-empty, so both languages are typeset; the card name carries a space,
    // parentheses and '#', which must reach the file name unchanged.
    TestKind kind(tables_,
                  {.workbookFolder = folder, .raportEN = "x", .cards = {{"reportCardPianka PU (#1) PL"}}},
                  resources_);

    testing::internal::CaptureStdout();
    // runStage returns 0 for a stage that ended normally and 1 for one that ended with an error
    // report.
    EXPECT_EQ(runStage([&] { kind.main(resources_.string()); }), 0);
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_THAT(kind.steps,
                ElementsAre("ask_for_input_files", "load_data_from_spreadsheets", "fix_formatting",
                            "set_known_dict_values", "build_config_file", "make_local_dict_copy",
                            "build_data_tables_and_report_cards", "fill_missing_chapters",
                            "copy_report_cards_to_workdir", "build_main_report", "clean_up",
                            "ask_results_to_db", "add_results_do_db"));
    // Card lines come before the main report lines, the Polish report before the English one, and
    // the clean-up before the database question.
    expectLinesInOrder(output, {pid() + "Generowanie pliku konfiguracyjnego reportCardPianka PU (#1) PL",
                                pid() + "Generowanie karty pomiarowej reportCardPianka PU (#1) PL",
                                pid() + "Generowanie części tekstowej rarpotu - PL", "Job 12",
                                pid() + "Generowanie części tekstowej rarpotu - EN",
                                pid() + "Koniec generowania raportów", pid() + "Sprzątam :)",
                                pid() + "Wyświetlam okno - dodaj wyniki do bazy danych", pid() + "Koniec"});
    // "Uwaga" opens a warning line, so a clean run prints none.
    EXPECT_THAT(output, Not(HasSubstr("Uwaga")));

    // Two runs per language: the page reference that the first run writes is resolved.
    const std::string polish = pdfText(report / "Job 12.pdf");
    EXPECT_THAT(polish, HasSubstr("Tytuł: Pochłanianie dźwięku"));
    EXPECT_THAT(polish, HasSubstr("Język: polish"));
    // Page 1 can appear only after the second run reads the label that the first run wrote.
    EXPECT_THAT(polish, HasSubstr("Strona końcowa: 1."));
    const std::string english = pdfText(report / "Job 12EN.pdf");
    EXPECT_THAT(english, HasSubstr("Język: english"));
    EXPECT_THAT(english, HasSubstr("Strona końcowa: 1."));
    // The card shows the name, the 25 mm thickness and the language that TestKind set just before
    // typesetting it.
    EXPECT_THAT(pdfText(report / "reportCardPianka PU (#1) PL.pdf"),
                HasSubstr("Karta: Pianka PU, grubość 25 mm, język polish"));
    for (const char* pdf : {"Job 12.pdf", "Job 12EN.pdf", "reportCardPianka PU (#1) PL.pdf"})
        EXPECT_TRUE(isCompletePdf(report / pdf)) << pdf;

    // The English pass rewrote the options file and left the table's value at "english".
    EXPECT_THAT(readWhole(report / "reportConfig.tex"), HasSubstr("\\def \\reportLang{english}"));
    // The English pass is the last one, so both the options file and the table keep english
    // afterwards.
    EXPECT_EQ(tables_.reportConfig.at("reportLang").value, "english");
    // The last language's log was emptied before its two runs.
    EXPECT_EQ(occurrences(kind.logBeforeCleanUp, "Output written on "), 2u);

    expectNoEngineLeftovers(report);
    EXPECT_TRUE(fs::exists(report / "NOTATKI.LOG"));
    // The lock file stays in the workbook folder after the stage.
    EXPECT_TRUE(fs::exists(folder / ".sonavel.lock"));

    // One card and two runs per language, named as a person names them, the languages side by side
    // where there are cores for both; the count only grows, and the window closes before the question.
    ASSERT_GE(dialogs.events.size(), 4u);
    // The total of 5 is one card plus two runs for each of the two languages; the card title drops
    // the reportCard prefix and puts the language in parentheses.
    EXPECT_EQ(dialogs.events.front(), "progress Karta: Pianka PU (#1) (PL) 0/5");
    EXPECT_THAT(std::vector(dialogs.events.end() - 2, dialogs.events.end()),
                ElementsAre("close", "ask Dodaj do bazy danych | Czy chcesz dodać wpis do bazy danych?"));
    // Group 4 is the count after the event, which ranges from 1 to 4 because the card was already
    // counted at 0; group 2 matches when two main reports are shown at once.
    const std::regex mainReports(
        "progress Raport główny \\((PL|EN)\\)(, Raport główny \\((PL|EN)\\))? ([1-4])/5");
    int previous = 1;
    bool sideBySide = false;
    // The first event (the card) and the last two (close and the question) are checked above, so
    // only main report events remain.
    for (auto event = dialogs.events.begin() + 1; event != dialogs.events.end() - 2; ++event) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(*event, match, mainReports)) << *event;
        EXPECT_GE(std::stoi(match[4]), previous) << *event;
        previous = std::stoi(match[4]);
        sideBySide = sideBySide || match[2].matched;
    }
    EXPECT_EQ(sideBySide, std::thread::hardware_concurrency() > 1);
}

TEST_F(PipelineTest, PolishOnlyRunKeepsReportLangAndAnswerNoStillEnds) {
    const fs::path report = workbookFolder("Próbka 3") / "raport";
    test::RecordingDialogs& dialogs = answering(false);
    // No cards and an empty raportEN, so only the Polish main report is typeset.
    TestKind kind(tables_, {.workbookFolder = workbookFolder("Próbka 3")}, resources_);

    testing::internal::CaptureStdout();
    EXPECT_EQ(runStage([&] { kind.main(resources_.string()); }), 0);
    const std::string output = testing::internal::GetCapturedStdout();

    // Answering no ends the stage at the question, without add_results_do_db.
    EXPECT_EQ(kind.steps.back(), "ask_results_to_db");
    expectLinesInOrder(output, {pid() + "Generowanie części tekstowej rarpotu - PL", "Próbka 3",
                                pid() + "Koniec generowania raportów", pid() + "Koniec"});
    EXPECT_THAT(output, Not(HasSubstr("rarpotu - EN")));
    EXPECT_TRUE(fs::exists(report / "Próbka 3.pdf"));
    EXPECT_FALSE(fs::exists(report / "Próbka 3EN.pdf"));
    EXPECT_THAT(readWhole(report / "reportConfig.tex"), HasSubstr("\\def \\reportLang{polish}"));
    // The Polish report alone makes two runs, and they leave two output lines in the log.
    EXPECT_EQ(occurrences(kind.logBeforeCleanUp, "Output written on "), 2u);
    EXPECT_EQ(dialogs.events.back(), "ask Dodaj do bazy danych | Czy chcesz dodać wpis do bazy danych?");
}

TEST_F(PipelineTest, AFailedDocumentEndsTheStageWithAReportListingItButTheOthersAreMade) {
    const fs::path report = workbookFolder("Zlecenie 7") / "raport";
    fs::create_directories(report);
    // An older report under this run's name, to show that it is removed once its new build fails.
    writeWhole(report / "Zlecenie 7.pdf", "an earlier run's report");
    test::RecordingDialogs& dialogs = answering(true);
    TestKind kind(tables_,
                  {.workbookFolder = workbookFolder("Zlecenie 7"),
                   .client = "\\nieznaneMakro",
                   .raportEN = "x",
                   .cards = {{"reportCardFilc PL"}}},
                  resources_);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The failure ends the stage with status 1, but only after every document was tried.
    EXPECT_EQ(runStage([&] { kind.main(resources_.string()); }), 1);
    const std::string output = testing::internal::GetCapturedStdout();
    const std::string errors = testing::internal::GetCapturedStderr();

    const std::string firstError =
        (resources_ / "latex" / "mainReport.tex").string() + ":11: Undefined control sequence.";
    expectLinesInOrder(
        output,
        {pid() +
             "Uwaga: nie udało się złożyć dokumentu \"Raport główny (PL)\" (Zlecenie 7.pdf): " + firstError,
         pid() +
             "Uwaga: nie udało się złożyć dokumentu \"Raport główny (EN)\" (Zlecenie 7EN.pdf): " + firstError,
         pid() + "Składanie raportów zakończone z błędami", pid() + "Sprzątam :)"});
    EXPECT_THAT(output, Not(HasSubstr("Koniec")));
    EXPECT_EQ(kind.steps.back(), "clean_up");
    EXPECT_EQ(dialogs.events.back(), "close") << "no database question after a failed report";

    // The count is of documents, not runs: one card and two main reports, of which both reports
    // failed. Each failure names its engine log, kept as the document name plus -błąd.txt.
    expectLinesInOrder(
        errors,
        {pid() + "Błąd: raport nie jest kompletny: nie udało się złożyć 2 z 3 dokumentów (folder raportu " +
             report.string() + "/):",
         pid() + "- Raport główny (PL) (plik \"Zlecenie 7.pdf\"): " + firstError,
         pid() + "  Dziennik programu lualatex: " + report.string() + "/Zlecenie 7-błąd.txt",
         pid() + "  Usunięto starszy plik \"Zlecenie 7.pdf\", bo nie odpowiadał już danym.",
         pid() + "- Raport główny (EN) (plik \"Zlecenie 7EN.pdf\"): " + firstError,
         pid() + "  Dziennik programu lualatex: " + report.string() + "/Zlecenie 7EN-błąd.txt"});
    // No older English report existed, so no removal is reported for it.
    EXPECT_THAT(errors, Not(HasSubstr("Usunięto starszy plik \"Zlecenie 7EN.pdf\"")));

    EXPECT_THAT(entries(report), testing::IsSupersetOf({"Zlecenie 7-błąd.txt", "Zlecenie 7EN-błąd.txt",
                                                        "reportCardFilc PL.pdf"}));
    EXPECT_FALSE(fs::exists(report / "Zlecenie 7.pdf"));
    EXPECT_FALSE(fs::exists(report / "Zlecenie 7EN.pdf"));
    EXPECT_TRUE(isCompletePdf(report / "reportCardFilc PL.pdf"));
    EXPECT_THAT(readWhole(report / "Zlecenie 7-błąd.txt"), HasSubstr("Undefined control sequence"));
    expectNoEngineLeftovers(report);
}

TEST_F(PipelineTest, AFailedCardStopsTheMainReportAndARunAfterTheFixCompletesIt) {
    const fs::path report = workbookFolder("Job 3") / "raport";
    fs::create_directories(report);
    writeWhole(report / "Job 3.pdf", "an earlier run's report");
    writeWhole(report / "reportCardB PL.pdf", "an earlier run's card");
    answering(false);
    // Card B's name is an undefined macro, so that card fails; with raportEN empty there are three
    // documents: card A, card B and the Polish report.
    KindInput input{.workbookFolder = workbookFolder("Job 3"),
                    .cards = {{"reportCardA PL"}, {"reportCardB PL", "\\nieznane"}}};
    {
        // The block ends the first generator before the second run on the same job begins.
        TestKind kind(tables_, input, resources_);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(runStage([&] { kind.main(resources_.string()); }), 1);
        testing::internal::GetCapturedStdout();
        const std::string errors = testing::internal::GetCapturedStderr();

        EXPECT_THAT(errors, HasSubstr("nie udało się złożyć 2 z 3 dokumentów"));
        EXPECT_THAT(errors, HasSubstr("- Karta: B (PL) (plik \"reportCardB PL.pdf\"): " +
                                      (resources_ / "latex" / "reportCardFramePL.tex").string() + ":"));
        EXPECT_THAT(errors, HasSubstr("Usunięto starszy plik \"reportCardB PL.pdf\""));
        // The main report contains the failed card, so it is not typeset at all, and no engine log
        // exists for it.
        EXPECT_THAT(errors, HasSubstr("- Raport główny (PL) (plik \"Job 3.pdf\"): nie został złożony, bo nie "
                                      "udało się złożyć kart, które zawiera: Karta: B (PL)"));
        EXPECT_THAT(errors, HasSubstr("Usunięto starszy plik \"Job 3.pdf\""));
        EXPECT_TRUE(isCompletePdf(report / "reportCardA PL.pdf"));
        EXPECT_FALSE(fs::exists(report / "reportCardB PL.pdf"));
        EXPECT_FALSE(fs::exists(report / "Job 3.pdf"));
        EXPECT_TRUE(fs::exists(report / "reportCardB PL-błąd.txt"));
        EXPECT_FALSE(fs::exists(report / "Job 3-błąd.txt")) << "no engine ran for it";
    }

    // Only card B's name changes; tables_ is shared, so the second run starts from the values the
    // first run left.
    input.cards[1].name = "Filc";
    TestKind fixed(tables_, input, resources_);
    testing::internal::CaptureStdout();
    EXPECT_EQ(runStage([&] { fixed.main(resources_.string()); }), 0);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr(pid() + "Koniec\n"));
    for (const char* pdf : {"reportCardA PL.pdf", "reportCardB PL.pdf", "Job 3.pdf"})
        EXPECT_TRUE(isCompletePdf(report / pdf)) << pdf;
    EXPECT_FALSE(fs::exists(report / "reportCardB PL-błąd.txt")) << "the log of the earlier failure is stale";
    expectNoEngineLeftovers(report);
}

TEST_F(PipelineTest, ASecondStageOnTheSameJobEndsAtOnceNamingTheFolder) {
    const fs::path folder = workbookFolder("Job 4");
    fs::create_directories(folder / "raport");
    // Holding the job lock stands for another stage working on the same folder.
    const JobLock otherStage(folder);
    answering(true);
    TestKind kind(tables_, {.workbookFolder = folder}, resources_);

    testing::internal::CaptureStderr();
    EXPECT_EQ(runStage([&] { kind.main(resources_.string()); }), 1);
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_THAT(errors, HasSubstr(pid() + "Błąd: nad zleceniem w folderze " + folder.string() +
                                  " pracuje już inny etap"));
    // The lock is taken after ask_for_input_files chooses the folder and before anything is
    // written into it.
    EXPECT_THAT(kind.steps, ElementsAre("ask_for_input_files"));
    EXPECT_TRUE(fs::is_empty(folder / "raport"));
}

TEST_F(PipelineTest, MissingEngineEndsTheStageWithAReport) {
    answering(true);
    TestKind kind(tables_, {.workbookFolder = workbookFolder("Job 1")}, resources_);
    // PATH is emptied after the generator is built, so only the engine start fails.
    test::EnvironmentGuard path("PATH", "");

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(runStage([&] { kind.main(resources_.string()); }), 1);
    testing::internal::GetCapturedStdout();
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_THAT(errors, HasSubstr(pid() + "Błąd: nie można uruchomić programu lualatex"));
    // With no cards, no engine runs before the main report, where the missing lualatex ends the
    // stage before clean_up.
    EXPECT_EQ(kind.steps.back(), "build_main_report");
}

TEST_F(PipelineTest, CancelInAKindStepEndsTheStageBeforeAnyLaterStep) {
    class CancellingKind final : public BaseReportGenerator {
    public:
        using BaseReportGenerator::BaseReportGenerator;
        // StageEnded stands for a cancel, and runStage treats it as a normal end with status 0.
        void ask_for_input_files() override { throw StageEnded{}; }
    };
    test::RecordingDialogs& dialogs = answering(true);
    CancellingKind kind(tables_.definitionsConfig, tables_.reportConfig, tables_.reportCardConfig,
                        tables_.dbConfig);

    EXPECT_EQ(runStage([&] { kind.main(resources_.string()); }), 0);
    // The only dialog event is closing the progress window; nothing is asked after a cancel.
    EXPECT_THAT(dialogs.events, ElementsAre("close"));
}

// The laboratory profile is read before the first step, so a stage without one asks nothing; the
// definitions step writes it into the report folder; the example profile is announced.
TEST_F(PipelineTest, TheLaboratoryProfileIsReadFirstAndWrittenWithTheDefinitions) {
    const fs::path folder = workbookFolder("Job 14");
    {
        // The profile folder does not exist, and the error names the profile.ini the stage looked
        // for.
        test::EnvironmentGuard missing("LAB_PROFILE", (scratch_.path() / "no profile").string());
        answering(false);
        TestKind kind(tables_, {.workbookFolder = folder}, resources_);
        testing::internal::CaptureStderr();
        EXPECT_EQ(runStage([&] { kind.main(resources_.string()); }), 1);
        EXPECT_THAT(testing::internal::GetCapturedStderr(),
                    HasSubstr((scratch_.path() / "no profile" / "profile.ini").string()));
        // Failing on the profile ends the stage before the first step, so not even the workbook
        // folder is created.
        EXPECT_TRUE(kind.steps.empty());
        EXPECT_FALSE(fs::exists(folder));
    }
    test::EnvironmentGuard example(
        "LAB_PROFILE", (fs::path(SONAVEL_SOURCE_DIR) / "resources" / "lab-profile-example").string());
    answering(false);
    TestKind kind(tables_, {.workbookFolder = folder}, resources_);
    testing::internal::CaptureStdout();
    EXPECT_EQ(runStage([&] { kind.main(resources_.string()); }), 0);
    const std::string output = testing::internal::GetCapturedStdout();
    // The example profile is accepted with a warning, and that warning is printed before anything
    // else.
    EXPECT_THAT(output, testing::StartsWith(pid() + "Uwaga: profil laboratorium "));
    EXPECT_THAT(output, HasSubstr("PRZYKŁADOWE dane laboratorium"));
    EXPECT_THAT(readWhole(folder / "raport" / "labProfile.tex"), HasSubstr("\\def\\labExample{1}"));
    EXPECT_TRUE(fs::exists(folder / "raport" / "lab" / "logo.pdf"));
}

TEST(BaseReportGenerator, KindStepsMustBeSupplied) {
    KindTables tables;
    BaseReportGenerator base(tables.definitionsConfig, tables.reportConfig, tables.reportCardConfig,
                             tables.dbConfig);
    using Step = void (BaseReportGenerator::*)();
    // Each of these seven kind steps has no base implementation and throws the same message.
    for (Step step :
         {&BaseReportGenerator::ask_for_input_files, &BaseReportGenerator::set_known_dict_values,
          &BaseReportGenerator::load_data_from_spreadsheets, &BaseReportGenerator::fix_formatting,
          &BaseReportGenerator::add_results_do_db, &BaseReportGenerator::build_data_tables_and_report_cards,
          &BaseReportGenerator::fill_missing_chapters}) {
        try {
            (base.*step)();
            ADD_FAILURE() << "a kind step of the base did not fail";
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), "Should have implemented this");
        }
    }
}

TEST_F(PipelineTest, DictionariesAreCopiedOnce) {
    // The relative names below are read from the resources folder.
    fs::current_path(resources_);
    const fs::path report = workbookFolder("Job 5") / "raport";
    fs::create_directories(report);
    // A read-only base file shows that the copy keeps its permissions.
    fs::permissions(resources_ / "latex" / "reportDictionaryBase.tex",
                    fs::perms::owner_read | fs::perms::group_read);
    TestKind kind(tables_, {.workbookFolder = workbookFolder("Job 5")}, resources_);
    // Set directly, because ask_for_input_files is not called in this test.
    kind.report_path = report.string() + "/";

    kind.make_local_dict_copy();
    EXPECT_EQ(readWhole(report / "reportDictionary.tex"), readWhole("latex/reportDictionaryBase.tex"));
    EXPECT_EQ(readWhole(report / "reportCardDictionary.tex"),
              readWhole("latex/reportCardDictionaryBase.tex"));
    EXPECT_EQ(fs::status(report / "reportDictionary.tex").permissions(),
              fs::perms::owner_read | fs::perms::group_read);

    // Write permission is added back only so the test can edit the copy.
    fs::permissions(report / "reportDictionary.tex", fs::perms::owner_write, fs::perm_options::add);
    writeWhole(report / "reportDictionary.tex", "edited\n");
    writeWhole(report / "reportCardDictionary.tex", "edited card\n");
    // A second call keeps both edited copies instead of overwriting them.
    kind.make_local_dict_copy();
    EXPECT_EQ(readWhole(report / "reportDictionary.tex"), "edited\n");
    EXPECT_EQ(readWhole(report / "reportCardDictionary.tex"), "edited card\n");

    fs::remove(report / "reportCardDictionary.tex");
    // While reportDictionary.tex exists the copy is skipped as a whole, so a removed card
    // dictionary is not restored.
    kind.make_local_dict_copy();
    EXPECT_FALSE(fs::exists(report / "reportCardDictionary.tex"));
}

TEST_F(PipelineTest, CleanUpRemovesOnlyTheEngineByProductsAndTheCopiedCards) {
    const fs::path report = workbookFolder("Job 6") / "raport";
    fs::create_directories(report);
    // Only lower-case .aux, .log, .out and .toc names count as engine by-products, so E.AUX, F.Log
    // and g.log.bak stay, as do .tex and .pdf files.
    for (const char* name : {"a.aux", "latexOut.log", "c.out", "d.toc", "E.AUX", "F.Log", "g.log.bak",
                             "h.tex", "Job 6.pdf", "x.pdf"})
        writeWhole(report / name, "x");
    // A file in the TeX folder with the name of a listed card; clean-up removes this copy but
    // leaves the card in the report folder.
    writeWhole(resources_ / "latex" / "x.pdf", "copy");
    TestKind kind(tables_, {.workbookFolder = workbookFolder("Job 6")}, resources_);
    // Set directly, because ask_for_input_files is not called in this test.
    kind.report_path = report.string() + "/";
    // pdfs lists the cards that clean-up removes from the TeX folder.
    kind.pdfs = {"x.pdf"};

    testing::internal::CaptureStdout();
    kind.clean_up();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), pid() + "Sprzątam :)\n");

    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(report))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_THAT(left, ElementsAre("E.AUX", "F.Log", "Job 6.pdf", "g.log.bak", "h.tex", "x.pdf"));
    EXPECT_FALSE(fs::exists(resources_ / "latex" / "x.pdf"));
    EXPECT_TRUE(fs::exists(resources_ / "latex" / "mainReport.tex"));
}

TEST_F(PipelineTest, ReportCardsAreCopiedIntoTheTexFolderOnlyBelowWindows7) {
    const fs::path report = workbookFolder("Job 8") / "raport";
    const fs::path tex = resources_ / "latex";
    fs::create_directories(report);
    writeWhole(report / "x.pdf", "card");
    writeWhole(report / "x.pdf.bak", "old card");
    writeWhole(report / "notes.txt", "n");

    struct Case {
        std::optional<int> version;
        std::vector<std::string> copied;
    };
    // Only version 6 copies, bringing x.pdf and x.pdf.bak but not notes.txt; versions 7 and 10,
    // and no version, copy nothing. The return value lists the names copied.
    for (const Case& c :
         {Case{6, {"x.pdf", "x.pdf.bak"}}, Case{7, {}}, Case{10, {}}, Case{std::nullopt, {}}}) {
        SCOPED_TRACE(c.version ? std::to_string(*c.version) : "no Windows version");
        EXPECT_EQ(copyReportCards(report, tex, c.version), c.copied);
        for (const std::string& name : c.copied)
            EXPECT_EQ(readWhole(tex / name), readWhole(report / name));
        if (c.copied.empty()) {
            EXPECT_FALSE(fs::exists(tex / "x.pdf"));
        }
        // Copies are removed after each case, so the next case starts with no card in the TeX
        // folder.
        fs::remove(tex / "x.pdf");
        fs::remove(tex / "x.pdf.bak");
    }
}

TEST(MainReportJobName, IsTheNameOfTheWorkbookFolder) {
    // The job name is the folder above raport, with spaces, parentheses, '#' and Polish letters
    // kept.
    EXPECT_EQ(mainReportJobName("/dane/Job 12/raport/"), "Job 12");
    EXPECT_EQ(mainReportJobName("/dane/Pomiar (#3) żółty/raport/"), "Pomiar (#3) żółty");
    // A workbook chosen by a relative name lies in the working folder.
    test::TempFolder scratch;
    test::WorkingFolderGuard guard;
    fs::create_directories(scratch.path() / "Job 3");
    fs::current_path(scratch.path() / "Job 3");
    // The text "./raport/" names no folder above raport, so the working folder supplies "Job 3".
    EXPECT_EQ(mainReportJobName("./raport/"), "Job 3");
}

TEST_F(PipelineTest, ReportCardSettingsAreWrittenByKeyAndTheCardTypeset) {
    fs::current_path(resources_);
    const fs::path report = workbookFolder("Job 9") / "raport";
    fs::create_directories(report);
    fs::copy_file("latex/reportCardDictionaryBase.tex", report / "reportCardDictionary.tex");
    const MappingTable settings{
        {"nazwaUstroju", {"", 0, 0, "nazwaUstroju", "Wełna mineralna \\#2"}},
        {"reportLang", {"", 0, 0, "", "english"}},               // no macro: written by its key all the same
        {"gruboscProbki", {"", 0, 0, "innaNazwa", "50"}},        // the key counts, not the macro slot
        {"brakWSzablonie", {"", 0, 0, "brakWSzablonie", "nic"}}, // no definition line: adds nothing
    };

    testing::internal::CaptureStdout();
    // Here the TeX folder is passed without a trailing slash.
    generateReportCard("reportCardWełna (#2) EN", settings, report.string() + "/",
                       (resources_ / "latex").string());
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_EQ(output, pid() + "Generowanie pliku konfiguracyjnego reportCardWełna (#2) EN\n" + pid() +
                          "Generowanie karty pomiarowej reportCardWełna (#2) EN\n");
    // Each line is written by key as \def \key{value}, with the value as given, so \#2 stays
    // escaped in the file and prints as #2.
    EXPECT_EQ(readWhole(report / "reportCardConfig.tex"), "% Settings of one report card.\n"
                                                          "\\def \\nazwaUstroju{Wełna mineralna \\#2}\n"
                                                          "\\def \\reportLang{english}\n"
                                                          "\\def \\gruboscProbki{50}\n");
    EXPECT_THAT(pdfText(report / "reportCardWełna (#2) EN.pdf"),
                HasSubstr("Karta: Wełna mineralna #2, grubość 50 mm, język english"));
    // A card needs one engine run, against two for each main report.
    EXPECT_EQ(occurrences(readWhole(report / "latexOut.log"), "Output written on"), 1u);
}

TEST(DocumentNames, CardTitlesAreWhatAPersonCallsThem) {
    // The reportCard prefix is dropped and a final PL or EN goes into parentheses. Any other
    // prefix stays. A name that is only the prefix and a language shows just the language, and a
    // name without a PL or EN ending is shown as it is.
    EXPECT_EQ(reportCardTitle("reportCardPianka PU 25PL"), "Karta: Pianka PU 25 (PL)");
    EXPECT_EQ(reportCardTitle("reportCardPianka PU (#1) EN"), "Karta: Pianka PU (#1) (EN)");
    EXPECT_EQ(reportCardTitle("raportAlphaLudziePL"), "Karta: raportAlphaLudzie (PL)");
    EXPECT_EQ(reportCardTitle("reportCardPL"), "Karta: PL");
    EXPECT_EQ(reportCardTitle("karta"), "Karta: karta");
    EXPECT_EQ(mainReportTitle(false), "Raport główny (PL)");
    EXPECT_EQ(mainReportTitle(true), "Raport główny (EN)");
}

TEST(DocumentNames, ANameThatCannotBeAFileNameIsShortenedUniquely) {
    // A name within the limit comes back unchanged.
    EXPECT_EQ(fittingFileStem("reportCardPianka PU 25PL", 40), "reportCardPianka PU 25PL");
    const std::string longName = "reportCard" + std::string(300, 'x') + "ąPL";
    const std::string shortened = fittingFileStem(longName, 244);
    // The result fills the limit exactly: of 244 bytes, 9 go to the dash and eight hex digits and
    // 2 to the language, leaving 233 for the start of the name.
    EXPECT_EQ(shortened.size(), 244u);
    EXPECT_TRUE(shortened.starts_with("reportCardxxxx"));
    EXPECT_TRUE(std::regex_match(shortened, std::regex("reportCardx+-[0-9a-f]{8}PL"))) << shortened;
    EXPECT_EQ(fittingFileStem(longName, 244), shortened) << "the same name gives the same file";
    EXPECT_NE(fittingFileStem("reportCard" + std::string(300, 'x') + "bPL", 244), shortened);
    // Never cut inside a letter: the "ą" at the cut goes whole.
    const std::string polish = fittingFileStem(std::string(8, 'a') + "ąąąąąąEN", 20);
    // The eight a's take 8 bytes and each ą takes 2. 8 + 9 + 2 = 19 fits in 20, but keeping one ą
    // would need 21, so every ą goes.
    EXPECT_TRUE(std::regex_match(polish, std::regex("a{8}-[0-9a-f]{8}EN"))) << polish;
    // A "/" would make a folder of the name.
    const std::string slash = fittingFileStem("reportCardPłyta 50/50PL", 244);
    // The slash becomes an underscore, and because that changes the name a hash is added, which
    // keeps it apart from a name that already had the underscore.
    EXPECT_TRUE(std::regex_match(slash, std::regex("reportCardPłyta 50_50-[0-9a-f]{8}PL"))) << slash;
    EXPECT_NE(slash, fittingFileStem("reportCardPłyta 50_50PL", 244));
}

} // namespace
} // namespace sonavel
