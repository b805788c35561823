// Stage 2 of the reverberation chamber kind run for real: the sonavel
// executable with an answer file on the offscreen platform, the fixture workbooks of
// tests/fixtures/chamber and real lualatex runs for the result sheets and the main report, read back
// with pdftotext. Each test works in a fresh copy of the resource folders.

#include "platform/files.h"
#include "support/pdf_tools.h"
#include "support/stage_process.h"
#include "workbook/xlsx_writer.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace sonavel::e2e {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

const fs::path fixtures = fs::path(SONAVEL_FIXTURES_DIR) / "chamber";
const fs::path samplePhoto = fs::path(SONAVEL_FIXTURES_DIR) / "tex" / "sample.jpg";
const fs::path peoplePhoto =
    fs::path(SONAVEL_SOURCE_DIR) / "examples/reverb-chamber/job/zdjecia/fotele z ludźmi.jpg";

std::string fileAnswer(const std::string& label, const std::string& pattern, const std::string& answer) {
    return R"({"dialog": "file", "filterLabel": ")" + label + R"(", "filter": ")" + pattern +
           R"(", "answer": )" + answer + "}";
}

std::set<std::string> filesEndingWith(const fs::path& folder, const std::string& suffix) {
    std::set<std::string> names;
    if (fs::exists(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().ends_with(suffix))
                names.insert(entry.path().filename().string());
    return names;
}

class ChamberStage : public testing::Test {
protected:
    void SetUp() override { resources_ = copyAllResources(folder_.path() / "app", "reverbChamberAbs"); }

    // A job folder holding the workbook, the people workbook when given, and the sample photo.
    fs::path job(const std::string& name, const std::string& results, const std::string& people = "") {
        const fs::path folder = folder_.path() / name;
        fs::create_directories(folder);
        // Whatever the fixture is called, its copy is named resultsSheet.xlsm, the name the
        // failure cases expect in error messages. copy_file with default options fails if the
        // target already exists, so each job name must be new within a test.
        fs::copy_file(fixtures / results, folder / "resultsSheet.xlsm");
        // An empty name means no people workbook. The failure case that pairs results_all.xlsm
        // with no people workbook expects an error naming resultsSheetLudzie.xlsm.
        if (!people.empty())
            fs::copy_file(fixtures / people, folder / "resultsSheetLudzie.xlsm");
        // The copy's name holds a space, a '#' and a non-ASCII letter, and definitions.tex must
        // carry this exact path in \zdjecieProbki.
        fs::copy_file(samplePhoto, folder / "zdjęcie #1.jpg");
        return folder;
    }

    // The choosers of stage 2: the workbook, the sample photo and, when given, the people photo.
    std::vector<std::string> choices(const fs::path& folder, const std::string* people = nullptr) const {
        // Paths go through quoted so they land in the JSON as strings. The list order here is the
        // order in which the answers are written to answers.json.
        std::vector<std::string> answers{
            fileAnswer("Arkusz kalkulacyjny", "*.xlsm", quoted((folder / "resultsSheet.xlsm").string())),
            fileAnswer("Zdjecie próbki", "*.jpg", quoted((folder / "zdjęcie #1.jpg").string()))};
        // Unlike the paths above, *people is spliced in as a raw JSON value: a quoted path picks
        // the photo, and the literal null cancels the chooser. A null pointer adds no answer at
        // all.
        if (people)
            answers.push_back(fileAnswer("Zdjecie próbki z ludzmi", "*.jpg", *people));
        return answers;
    }

    // Writes the answers as one JSON array to answers.json in the test's folder, then runs the
    // given stage against resources_ as a child process whose environment points at that file. It
    // returns what finish() gives: exit code, standard output and standard error. Each call
    // rewrites the same file.
    Finished stage(int number, std::vector<std::string> answers) {
        std::string list = "[\n";
        for (std::size_t i = 0; i < answers.size(); ++i)
            list += answers[i] + (i + 1 < answers.size() ? ",\n" : "\n");
        const fs::path file = folder_.path() / "answers.json";
        // The whole array is written before the child process is started.
        writeFileAtomic(file, list + "]\n");
        return ChildProcess(chamberStage(number, resources_), answeredEnvironment(file)).finish();
    }

    // Holds every job folder, the resource copy and answers.json, so a test sees nothing left
    // behind by another.
    TempFolder folder_;
    fs::path resources_;
};

// Declines the database question. Successful runs append it after the choosers; the failure cases
// leave it out and still expect exit code 1.
const std::string noDatabase = R"({"dialog": "yesno", "title": "Dodaj do bazy danych", "answer": false})";

TEST_F(ChamberStage, SeatingWithPeopleEveryCardBothLanguagesAndDLa) {
    // Both workbooks are present, so all eight cards, both people tables and the people photo are
    // expected.
    const fs::path folder = job("Zlecenie 207 #ł", "results_all.xlsm", "people.xlsm");
    const std::string people = quoted(peoplePhoto.string());
    std::vector<std::string> answers = choices(folder, &people);
    answers.push_back(noDatabase);
    const Finished outcome = stage(2, answers);
    // On a bad exit, the stage's own output and error text are shown with the failure.
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    // "Uwaga" starts the stage's warnings, as the expected lines of the last test show, so this
    // run must print none.
    EXPECT_THAT(outcome.out, Not(HasSubstr("Uwaga")));
    EXPECT_THAT(outcome.out, HasSubstr(": Koniec\n"));
    // The stage records the chosen job folder in lastPath.txt inside the resource copy, with no
    // trailing newline.
    EXPECT_EQ(readFileBytes(resources_ / "lastPath.txt"), folder.string());

    const fs::path report = folder / "raport";
    // These are exactly the tables expected in the report folder; any extra or missing CSV file
    // fails the comparison.
    EXPECT_EQ(filesEndingWith(report, ".csv"),
              (std::set<std::string>{"dataAw.csv", "dataAlpha.csv", "dataAlphaLudzie.csv", "dataA.csv",
                                     "dataALudzie.csv"}));
    // The cards in the order their "Generowanie karty pomiarowej" lines must appear in the output.
    // The loop below checks this order.
    const std::vector<std::string> cards{"raportAlphaPL",       "raportAlphaLudziePL", "raportAlphaEN",
                                         "raportAlphaLudzieEN", "raportAPL",           "raportALudziePL",
                                         "raportAEN",           "raportALudzieEN"};
    // The main reports take the job folder's name, and the English one adds the suffix EN.
    std::set<std::string> pdfs{"Zlecenie 207 #ł.pdf", "Zlecenie 207 #łEN.pdf"};
    for (const auto& card : cards)
        pdfs.insert(card + ".pdf");
    EXPECT_EQ(filesEndingWith(report, ".pdf"), pdfs);
    // None of the typesetting engine's auxiliary files may be left in the report folder.
    for (const char* byProduct : {".aux", ".log", ".out", ".toc"})
        EXPECT_EQ(filesEndingWith(report, byProduct), std::set<std::string>{}) << byProduct;
    // Each card's line must be found strictly after the previous one. Starting from 0, the first
    // must also not sit at the very start of the output, which the ": " prefix before the message
    // guarantees.
    std::size_t previous = 0;
    for (const auto& card : cards) {
        const std::size_t at = outcome.out.find(": Generowanie karty pomiarowej " + card + "\n");
        ASSERT_NE(at, std::string::npos) << card;
        EXPECT_GT(at, previous) << card;
        previous = at;
    }

    // Halfway values of the workbook, correctly rounded; the people tables from the people workbook.
    const std::string alpha = readFileBytes(report / "dataAlpha.csv");
    // Rows are space-separated with the band frequency first. Alpha values keep two decimals,
    // while dataA.csv below has one in its last two columns.
    EXPECT_THAT(alpha, testing::StartsWith("100 2.67 7.12 0.12 0.38\n125 7.35 5.05 0.36 0.35\n"));
    // One row per newline-terminated line, so 18 rows in all.
    EXPECT_EQ(std::count(alpha.begin(), alpha.end(), '\n'), 18);
    EXPECT_THAT(readFileBytes(report / "dataA.csv"), testing::StartsWith("100 2.67 7.12 0.2 0.8\n"));
    // The leading newline makes the match a whole row starting at 1600, not the tail of another
    // row.
    EXPECT_THAT(readFileBytes(report / "dataAlphaLudzie.csv"), HasSubstr("\n1600 4.83 2.47 1.15 1.00\n"));
    EXPECT_THAT(readFileBytes(report / "dataAw.csv"), testing::StartsWith("124 0.62 0.65\n250 0.60 0.65\n"));

    // The workbook's %, & and braces arrive escaped for TeX, while both photo paths appear
    // verbatim despite their space and '#'.
    const std::string definitions = readFileBytes(report / "definitions.tex");
    for (const std::string& line : std::vector<std::string>{
             "\\def \\nazwaUstroju{Fotel Aria 100\\% \\& więcej}", "\\def \\alphaW{0.85}",
             "\\def \\DLalpha{8.0}", "\\def \\zdjecieProbki{" + (folder / "zdjęcie #1.jpg").string() + "}",
             "\\def \\zdjecieZLudzmi{" + peoplePhoto.string() + "}",
             "\\def \\zleceniodawca{Teatr Miejski \\{Scena\\} Sp. z o.o.}"})
        EXPECT_THAT(definitions, HasSubstr(line));
    // reportConfig.tex is for the main report; it must set the language, seating and DLa switches
    // and must not mention raportEN.
    const std::string config = readFileBytes(report / "reportConfig.tex");
    for (const char* line : {"\\def \\reportLang{english}", "\\def \\fotele{tak}", "\\def \\raportDLa{1.0}"})
        EXPECT_THAT(config, HasSubstr(line));
    EXPECT_THAT(config, Not(HasSubstr("raportEN")));
    // The last card's settings remain.
    const std::string lastCard = readFileBytes(report / "reportCardConfig.tex");
    for (const char* line :
         {"\\def \\dataFile{dataALudzie.csv}", "\\def \\reportType{A}", "\\def \\reportLang{english}",
          "\\def \\reportGraphMaxVal{10}", "\\def \\reportGraphTick{1.0}", "\\def \\foteleLudzie{tak}",
          "\\def \\raportDLa{1.0}", "\\def \\reportResultPrecision{1}"})
        EXPECT_THAT(lastCard, HasSubstr(line));

    // Every card shows its quantity, language, result set and graph scale.
    struct CardText {
        const char* card;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const CardText texts[] = {
        {"raportAlphaPL",
         {"Współczynnik pochłaniania dźwięku", "0,12", "0,35", "0,85", "klasa pochłaniania dźwięku", "8 dB",
          "A3", "20,4 °C", "44,2 %", "5,00 m²", "przesunięta krzywa odniesienia",
          "Karta wyników nr 1 do sprawozdania z badań nr LA-207/2026", "Strona 1 z 1", "P-207/1"},
         {"0.12", "fotele zajęte", "1,1", "1,2"}},
        {"raportAlphaLudziePL",
         // The climate of the measurements with people, as their own workbook gives it.
         {"fotele zajęte przez ludzi", "1,15", "1,2", "Wskaźniki jednoliczbowe foteli pustych",
          "Karta wyników nr 2 do sprawozdania", "21,3 °C", "48,0 %"},
         {"8 dB", "przesunięta krzywa", "46,1 %"}},
        {"raportAlphaEN",
         {"Sound absorption coefficient", "0.12", "0.85", "sound absorption class", "8 dB", "20.4 °C",
          "5.00 m²"},
         {"0,12", "seats occupied"}},
        {"raportAlphaLudzieEN", {"seats occupied by people", "1.15", "1.2"}, {"8 dB"}},
        {"raportAPL",
         {"Równoważna powierzchnia pochłaniania dźwięku", "0,2", "4,5", "5,0", "0,5"},
         {"10,0", "8 dB"}},
        {"raportALudziePL", {"fotele zajęte przez ludzi", "5,7", "10,0"}, {"10.0"}},
        {"raportAEN", {"Equivalent sound absorption area", "4.5", "5.0"}, {"4,5", "10.0"}},
        {"raportALudzieEN", {"seats occupied by people", "5.7", "10.0"}, {"5,7"}},
    };
    for (const CardText& card : texts) {
        // The card's text as pdftotext lays it out, kept in page order.
        const std::string text = pdfLayoutText(report / (std::string(card.card) + ".pdf"));
        // Puts the card name and its full text on every failing expectation in this iteration.
        SCOPED_TRACE(std::string(card.card) + "\n" + text);
        // pdftotext closes each page with a form feed, so exactly one '\f' means a one-page card.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 1) << "one page";
        for (const auto& part : card.present)
            EXPECT_THAT(text, HasSubstr(part));
        for (const auto& part : card.absent)
            EXPECT_THAT(text, Not(HasSubstr(part)));
    }

    // Every document keeps its text clear of the 10 mm along the paper's edges that printers clip; no
    // line of Polish text ends with a one-letter word.
    for (const std::string& name : pdfsIn(report)) {
        // Any word found within 10 mm of a paper edge is listed, and the list must be empty.
        EXPECT_THAT(wordsNearTheEdges(report / name, 10.0), IsEmpty()) << name;
        // Names ending in "EN.pdf" are the English main report and the English cards; they skip
        // the one-letter-word check.
        if (!name.ends_with("EN.pdf"))
            EXPECT_THAT(linesEndingWithOneLetterWord(report / name), IsEmpty()) << name;
    }

    // The Polish main report, checked for its cover data, tables, photos, laboratory profile and
    // approver.
    const std::string polish = pdfLayoutText(report / "Zlecenie 207 #ł.pdf");
    {
        SCOPED_TRACE(polish);
        // The total page count comes from the form feeds, so the "Strona 1 z N" footer must name
        // the real total.
        const long pages = std::count(polish.begin(), polish.end(), '\f');
        EXPECT_THAT(polish, HasSubstr("Strona 1 z " + std::to_string(pages)));
        for (const char* part :
             {"Sprawozdanie z badań", "nr LA-207/2026", "Badanie pochłaniania dźwięku foteli audytoryjnych",
              "Teatr Miejski {Scena} Sp. z o.o.", "Fotel Aria 100% & więcej", "lab_akustyka@example.org",
              "Metoda komory pogłosowej", "PN-EN ISO 354", "203,7 m³", "Warunki pomiaru", "20,4 °C", "46,1 %",
              "Współczynnik pochłaniania dźwięku (fotele puste)",
              "Współczynnik pochłaniania dźwięku (fotele zajęte przez ludzi)",
              "Równoważna powierzchnia pochłaniania dźwięku (fotele zajęte przez ludzi)", "0,12", "1,15",
              "Ważony współczynnik pochłaniania dźwięku", "0,85", "Kategoria pochłaniania dźwięku", "A3",
              "Karty wyników", "fotele zajęte przez ludzi", "Fot. 1. Badana próbka",
              "Fot. 2. Fotele zajęte przez ludzi", "mgr inż. Jan Nowak",
              // The laboratory profile: the room, its instruments, the standards'
              // editions, the uncertainty; the chamber method is not accredited.
              "Laboratorium Akustyki Budowlanej LABAKUS Ł&K Sp. z o.o.", "Komora K1", "211,5 m²", "DD-4292",
              "03.05.2026", "według normy PN-EN ISO 354:2005", "PN-EN ISO 11654:1999", "PN-EN 1793-1:2017-06",
              "Pomiary w komorze pogłosowej nie są objęte zakresem akredytacji.",
              "Niepewność rozszerzona αs wynosi 0,07 (k = 2).",
              "Wyniki odnoszą się wyłącznie do badanej próbki.",
              // Every measurement's climate, the way of measuring and the approver the workbook names.
              "Komora z fotelami zajętymi przez ludzi", "21,3 °C", "48,0 %", "Liczba położeń mikrofonu",
              "Pięć położeń mikrofonu zamiast sześciu", "Zatwierdzenie sprawozdania:",
              "dr inż. Tomasz Lewandowski", "Zastępca Kierownika Laboratorium", "Koniec sprawozdania"})
            EXPECT_THAT(polish, HasSubstr(part));
        // Neither string may appear, because the chamber method is outside the accreditation
        // stated above.
        for (const char* part : {"Laboratorium akredytowane", "RT-4206"})
            EXPECT_THAT(polish, Not(HasSubstr(part)));
        // The Polish report shows the Polish result sheets only.
        for (const char* part : {"Sound absorption coefficient", "0.12"})
            EXPECT_THAT(polish, Not(HasSubstr(part)));
    }
    // The English main report must use decimal points and carry none of the Polish strings,
    // including the Polish footer word "Strona".
    const std::string english = pdfLayoutText(report / "Zlecenie 207 #łEN.pdf");
    SCOPED_TRACE(english);
    for (const char* part :
         {"Test report", "No. LA-207/2026", "Sound absorption of auditorium seats",
          "Reverberation room method", "203.7 m³", "20.4 °C", "0.12", "0.85",
          "Sound absorption coefficient (seats occupied by people)", "Photo 2.", "Room K1",
          "according to EN ISO 354:2003", "Report approved by:", "Deputy Head of the Laboratory",
          "Room with seats occupied by people", "21.3 °C", "48.0 %", "End of report"})
        EXPECT_THAT(english, HasSubstr(part));
    for (const char* part : {"Współczynnik pochłaniania dźwięku", "0,12", "Strona", "Zastępca"})
        EXPECT_THAT(english, Not(HasSubstr(part)));
}

// A workbook whose only card is raportAlphaEN. It yields no A table, no people table and no people
// chooser answer.
TEST_F(ChamberStage, OnlyTheEnglishAlphaCardIsMadeAndTheReportShowsIt) {
    const fs::path folder = job("Tylko EN", "results_alpha_en.xlsm");
    std::vector<std::string> answers = choices(folder);
    answers.push_back(noDatabase);
    const Finished outcome = stage(2, answers);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    const fs::path report = folder / "raport";
    EXPECT_EQ(filesEndingWith(report, ".csv"), (std::set<std::string>{"dataAw.csv", "dataAlpha.csv"}));
    // The main report keeps the job folder's name with no EN twin, so only the Polish main report
    // is made beside the single card.
    EXPECT_EQ(filesEndingWith(report, ".pdf"), (std::set<std::string>{"raportAlphaEN.pdf", "Tylko EN.pdf"}));
    const std::string main = pdfLayoutText(report / "Tylko EN.pdf");
    SCOPED_TRACE(main);
    // A Polish report with Polish tables, and the only result sheet there is, in English.
    for (const char* part :
         {"Współczynnik pochłaniania dźwięku", "0,36", "Sound absorption coefficient", "0.36"})
        EXPECT_THAT(main, HasSubstr(part));
    // No seating labels and no DL text appear for this workbook.
    for (const char* part : {"fotele puste", "fotele zajęte", "Równoważna powierzchnia", "DL"})
        EXPECT_THAT(main, Not(HasSubstr(part)));
}

// The workbook has seating with people but no cards. The people chooser is still answered, here
// with null.
TEST_F(ChamberStage, SeatingWithoutCardsStillAsksForThePeoplePhotoAndReportsNoBandResults) {
    const fs::path folder = job("Bez kart", "results_people_only.xlsm");
    // The raw JSON null that cancels the people photo chooser; it yields the empty \zdjecieZLudzmi
    // checked below.
    const std::string cancel = "null";
    std::vector<std::string> answers = choices(folder, &cancel);
    answers.push_back(noDatabase);
    const Finished outcome = stage(2, answers);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    const fs::path report = folder / "raport";
    // No cards means no data tables at all, not even the weighted one.
    EXPECT_EQ(filesEndingWith(report, ".csv"), std::set<std::string>{});
    EXPECT_EQ(filesEndingWith(report, ".pdf"), std::set<std::string>{"Bez kart.pdf"});
    EXPECT_THAT(outcome.out, Not(HasSubstr("Generowanie karty")));
    EXPECT_THAT(readFileBytes(report / "definitions.tex"), HasSubstr("\\def \\zdjecieZLudzmi{}"));
    const std::string main = pdfLayoutText(report / "Bez kart.pdf");
    SCOPED_TRACE(main);
    for (const char* part :
         {"Wyniki w pasmach częstotliwości nie zostały dołączone do tego dokumentu.",
          "Karty wyników nie zostały dołączone do tego dokumentu.", "0,85", "Fot. 1. Badana próbka"})
        EXPECT_THAT(main, HasSubstr(part));
    // With the people photo cancelled, the report has only the sample photo.
    EXPECT_THAT(main, Not(HasSubstr("Fot. 2.")));
}

TEST_F(ChamberStage, UnreadableResultsEndTheStageNamingFileSheetAndCell) {
    // A failure case: the results fixture, the people fixture ("" for none), whether the people
    // chooser gets a null answer, the strings standard error must contain, and whether the
    // definition files exist when the stage stops.
    struct Case {
        const char* results;
        const char* people;
        bool peoplePhoto;
        std::vector<std::string> mentions;
        bool definitionsWritten;
    };
    const Case cases[] = {
        {"results_bad_text.xlsm", "", false, {"resultsSheet.xlsm", "\"Obliczenia\"", "G52", "n/d"}, true},
        {"results_bad_empty.xlsm", "", false, {"resultsSheet.xlsm", "\"Obliczenia\"", "D20"}, true},
        {"results_bad_error.xlsm",
         "",
         false,
         {"resultsSheet.xlsm", "\"Obliczenia\"", "I60", "#DIV/0!"},
         true},
        {"results_bad_outside.xlsm", "", false, {"resultsSheet.xlsm", "\"Obliczenia\"", "K49"}, true},
        {"results_all.xlsm", "", true, {"resultsSheetLudzie.xlsm", "B53"}, true},
        {"results_all.xlsm",
         "people_no_obliczenia.xlsm",
         true,
         {"resultsSheetLudzie.xlsm", "\"Obliczenia\""},
         true},
        // A missing sheet already stops the filling of the tables, before any definition file.
        {"results_no_dla_sheet.xlsm", "", false, {"resultsSheet.xlsm", "\"DLa\""}, false},
        // So does a formula error in a value the report prints: it would print as the error's code.
        {"results_error_alpha_w.xlsm",
         "",
         false,
         {"\"Obl_wskaźnika\", komórka G4 (αw, alphaW)", "#N/A"},
         false},
        {"results_error_class.xlsm", "", false, {"\"Obl_wskaźnika\", komórka G11", "#VALUE!"}, false},
        {"results_error_indicators.xlsm", "", false, {"\"Obl_wskaźnika\", komórka H4", "#NAME?"}, false},
        {"results_error_climate.xlsm",
         "",
         false,
         {"\"Obliczenia\", komórka C83 (temperatura powietrza w pustej komorze", "#REF!"},
         false},
    };
    // Numbers the job folders "Błąd 1", "Błąd 2" and so on, so results_all.xlsm can appear twice
    // without copy_file meeting an existing file.
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.results) + " " + c.people);
        const fs::path folder = job("Błąd " + std::to_string(++index), c.results, c.people);
        const std::string cancel = "null";
        // No database answer is given; every case must end with exit code 1 before any report is
        // typeset.
        const Finished outcome = stage(2, choices(folder, c.peoplePhoto ? &cancel : nullptr));
        EXPECT_EQ(outcome.exitCode, 1);
        // Each error names the job folder's full path as well as the file, sheet and cell.
        EXPECT_THAT(outcome.err, HasSubstr(folder.string()));
        for (const auto& mention : c.mentions)
            EXPECT_THAT(outcome.err, HasSubstr(mention));
        const fs::path report = folder / "raport";
        // Cases with definitionsWritten false fail before definitions.tex and reportConfig.tex
        // exist. The others fail after both are written. Either way no CSV or PDF is left.
        EXPECT_EQ(fs::exists(report / "definitions.tex"), c.definitionsWritten);
        EXPECT_EQ(fs::exists(report / "reportConfig.tex"), c.definitionsWritten);
        EXPECT_EQ(filesEndingWith(report, ".csv"), std::set<std::string>{});
        EXPECT_EQ(filesEndingWith(report, ".pdf"), std::set<std::string>{});
    }
}

// An operator's slip in a result cell of the example job: stage 2 names the cell in a warning and
// still typesets the report, which the operator may then withhold.
TEST_F(ChamberStage, AChangedResultIsNamedAndTheReportIsStillMade) {
    // The folder name becomes the main reports' names: LA-214-2026.pdf and LA-214-2026EN.pdf.
    const fs::path folder = folder_.path() / "LA-214-2026";
    // The recursive copy brings the zdjecia subfolder whose fotele.jpg answers the photo chooser
    // below.
    fs::copy(fs::path(SONAVEL_SOURCE_DIR) / "examples/reverb-chamber/job", folder,
             fs::copy_options::recursive);
    // One card, no seating with people, and αs at 500 Hz typed over its formula's result.
    writeCells(folder / "resultsSheet.xlsm", {{"DANE", "B50", std::string()},
                                              {"DANE", "B51", std::string()},
                                              {"DANE", "B52", std::string()},
                                              {"DANE", "B53", std::string()},
                                              {"Obliczenia", "G56", 0.5}});
    // No people photo answer is given here, since the cleared cells turn seating with people off.
    const Finished outcome = stage(
        2, {fileAnswer("Arkusz kalkulacyjny", "*.xlsm", quoted((folder / "resultsSheet.xlsm").string())),
            fileAnswer("Zdjecie próbki", "*.jpg", quoted((folder / "zdjecia/fotele.jpg").string())),
            noDatabase});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    // The sheet shows 0.50, and the value computed from the measurement files is only checked up
    // to "0.". Any digits after that still match HasSubstr.
    EXPECT_THAT(outcome.out, HasSubstr(": Uwaga: niezgodny wynik: resultsSheet.xlsm, arkusz \"Obliczenia\", "
                                       "komórka G56 (αs, 500 Hz): w arkuszu 0.50, z plików pomiarowych 0."));
    // The summary counts the mismatching cells against all checked ones: 1 of 114 for this single
    // workbook.
    EXPECT_THAT(outcome.out,
                HasSubstr(": Uwaga: sprawdzenie wyników: 1 z 114 sprawdzonych komórek nie zgadza "
                          "się z obliczeniem z plików pomiarowych"));
    // Despite the warning, both main reports and the one card are typeset.
    EXPECT_EQ(filesEndingWith(folder / "raport", ".pdf"),
              (std::set<std::string>{"LA-214-2026.pdf", "LA-214-2026EN.pdf", "raportAlphaPL.pdf"}));
}

} // namespace
} // namespace sonavel::e2e
