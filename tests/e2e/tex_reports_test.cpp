// Real lualatex runs of the impedance tube kind's documents, laid out by the build beside the
// executables, on report directories filled the way the program fills them: definition files written
// from the kind's templates with the definition-file writer and TeX-escaped values, the test laboratory
// profile, data tables, chapter files and a photo. The PDFs are read back with pdftotext.

#include "core/lab_profile.h"
#include "core/lab_profile_tex.h"
#include "core/loaders_and_exporters.h"
#include "core/report_card.h"
#include "core/text_rules.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "support/pdf_tools.h"
#include "support/pipeline_support.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sonavel::readFileBytes;
using sonavel::replaceDefinitions;
using sonavel::texEscape;
using sonavel::writeFileAtomic;
using sonavel::e2e::pdfLayoutText;
using Values = std::map<std::string, std::string>;

const fs::path texDirectory = fs::path(SONAVEL_BIN_DIR) / "reports" / "impedanceTubeAbs" / "latex";

int pageCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\f'));
}

// One band per line: frequency, absorption coefficient and, when given, the impedance pair.
std::string dataTable(const std::vector<std::string>& frequencies, bool impedance) {
    std::string table;
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        table += frequencies[i] + ' ' + (i == 0 ? "0.05" : "0.4" + std::to_string(i % 10));
        if (impedance)
            table += i == 0 ? " 1.234 -5.678" : " 2.500 -0.125";
        table += '\n';
    }
    return table;
}

const std::vector<std::string> largeTube = {"50",  "63",  "80",  "100", "125", "160",  "200",  "250",
                                            "315", "400", "500", "630", "800", "1000", "1250", "1600"};
const std::vector<std::string> combinedTube = {"50",   "63",   "80",   "100",  "125",  "160",  "200",  "250",
                                               "315",  "400",  "500",  "630",  "800",  "1000", "1250", "1600",
                                               "2000", "2500", "3150", "4000", "5000", "6300"};

class TexReports : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(fs::exists(texDirectory / "mainReport.tex"))
            << "the build lays the TeX folder at " << texDirectory << "; build sonavel_resources first";
        const fs::path& scratch = scratch_.emplace().path();
        // Operators' folders carry blanks, Polish letters and TeX's special characters.
        reportDir_ = scratch / "Zlecenie ł 12" / "raport";
        fs::create_directories(reportDir_);
        const fs::path photos = scratch / "zdjęcia #1 {a} 50% ~x &y";
        fs::create_directories(photos);
        fs::copy_file(fs::path(SONAVEL_FIXTURES_DIR) / "tex" / "sample.jpg", photos / "próbka A_1.jpg");
        photo_ = (photos / "próbka A_1.jpg").string();
        writeDefinitions();
    }

    static void TearDownTestSuite() { scratch_.reset(); }

    static const fs::path& reportDir() { return reportDir_; }
    static const std::string& photo() { return photo_; }

    // A file of the report directory from a template of the TeX folder, as the program writes it.
    static void fromTemplate(const std::string& base, const std::string& name, const Values& values) {
        writeFileAtomic(reportDir() / name, replaceDefinitions(readFileBytes(texDirectory / base), values));
    }

    static void writeDefinitions() {
        Values definitions = {
            {"tytulOpracowania", "Badanie współczynnika pochłaniania\nmateriałów porowatych"},
            {"tytulOpracowaniaEN", "Sound absorption\nof porous materials"},
            {"tytulOpracowaniaCd", "metodą rury impedancyjnej — ZAŻÓŁĆ GĘŚLĄ JAŹŃ"},
            {"tytulOpracowaniaCdEn", "in an impedance tube"},
            {"opisUstroju", "Wełna 100% włókien; opis & uwagi {nawias} za $5"},
            {"zleceniodawca", "Akustix Sp. z o.o.\nul. Długa 5, Łódź"},
            {"producent", ""},
            {"nrUmowy", "U/12#3"},
            {"dataZlecenia", "01.12.26"},
            {"dataPrzyjeciaZlecenia", "02.12.26"},
            {"nrPrzyjeciaZlecenia", "Z-77"},
            {"nrRaportu", "LA/123/26"},
            {"kierownikPracy", "dr inż. Jan Kowalski"},
            {"email", "jan_kowalski@lab.pl"},
            {"dataOkladka", "Kraków, 14.12.26"},
            {"dataOkladkaEN", "Cracow, 14 Dec 2026"},
            {"dataPomiaru", "10.12.26"},
            {"wykonawcy", "mgr inż. Anna Świątek"},
        };
        for (auto& [macro, value] : definitions)
            value = texEscape(value);
        fromTemplate("definitionsBase.tex", "definitions.tex", definitions);
        fs::copy_file(texDirectory / "reportDictionaryBase.tex", reportDir() / "reportDictionary.tex");
        fs::copy_file(texDirectory / "reportCardDictionaryBase.tex",
                      reportDir() / "reportCardDictionary.tex");
        sonavel::writeLabProfileTex(
            sonavel::readLabProfile(fs::path(SONAVEL_FIXTURES_DIR) / "lab-profile", "tube"), reportDir(),
            {2026, 12, 14});
    }

    // Each sample's line of "sampleConditions.tsv": number, then name, thickness, tube, lowest and
    // highest band, temperature and humidity of its Polish card, then of its English card.
    static void writeConditions(const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& line : lines)
            text += line + "\n";
        writeFileAtomic(reportDir() / "sampleConditions.tsv", text);
    }

    static void writeReportConfig(const std::string& lang) {
        fromTemplate("reportConfigBase.tex", "reportConfig.tex",
                     {{"kartyPL", "1"}, {"kartyEN", "1"}, {"reportLang", lang}});
    }

    // The card settings exactly as the program sets them: names and paths unescaped.
    static void writeCardConfig(const Values& card) {
        Values values = {{"temperatura", "22"},
                         {"wilgotnosc", "45"},
                         {"dataFile", "reportCardData.csv"},
                         {"reportGraphMaxVal", "1"},
                         {"reportGraphTick", "0.2"}};
        values.insert(card.begin(), card.end());
        fromTemplate("reportCardConfigBase.tex", "reportCardConfig.tex", values);
    }

    // One engine run as the program makes it; returns its first error: the one the program reports
    // when the run fails, else the first one its TeX log holds.
    static std::string typeset(const std::string& document, const std::string& job) {
        sonavel::EngineLog log(reportDir() / "latexOut.log");
        const sonavel::EngineOutcome outcome =
            sonavel::runEngine({texDirectory, document, reportDir(), job}, log);
        if (outcome.failed())
            return outcome.firstError.empty() ? "lualatex failed, see " + log.path().string()
                                              : outcome.firstError;
        return sonavel::firstEngineError(sonavel::readText(reportDir() / (job + ".log")));
    }

    // The chapters as the program writes them: names and paths in their literal TeX form.
    static void writeChapters(const std::vector<std::string>& cards, const std::string& figures) {
        const std::string block = readFileBytes(texDirectory / "04.KartyRaportoweBase.tex");
        std::string chapter;
        for (const auto& card : cards)
            chapter += std::regex_replace(block, std::regex("karta.pdf"), sonavel::texLiteral(card)) + "\n\n";
        writeFileAtomic(reportDir() / "04.KartyRaportowe.tex", chapter);
        writeFileAtomic(reportDir() / "figures.tex", figures);
    }

    // The photo chapter of the given samples (photo, Polish name, thickness), in pairs.
    static std::string figures(const std::vector<std::array<std::string, 3>>& samples) {
        const std::string base = readFileBytes(texDirectory / "figuresBase.tex");
        std::string text;
        int number = 1;
        for (const auto& [image, name, thickness] : samples) {
            if (number % 2 == 1)
                text += "\\noindent \n";
            std::string block = base;
            for (const auto& [placeholder, value] : std::vector<std::pair<std::string, std::string>>{
                     {"obrazek", sonavel::texLiteral(image)},
                     {"numerProbki", std::to_string(number)},
                     {"nazwaProbki", sonavel::texLiteral(name)},
                     {"gruboscProbki", sonavel::texLiteral(thickness)}})
                for (std::size_t at = block.find(placeholder); at != std::string::npos;
                     at = block.find(placeholder, at + value.size()))
                    block.replace(at, placeholder.size(), value);
            text += block + "\n";
            if (number % 2 == 0)
                text += "\n \\vspace{2em} \n";
            ++number;
        }
        return text;
    }

    static inline std::optional<sonavel::test::TempFolder> scratch_;
    static inline fs::path reportDir_;
    static inline std::string photo_;
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Report cards first (the main reports include them), then the main reports, as the program does.
TEST_F(TexReports, CardsAndMainReportsInBothLanguages) {
    writeReportConfig("polish");
    writeFileAtomic(reportDir() / "reportCardData.csv", dataTable(combinedTube, true));
    writeCardConfig({{"nazwaUstroju", "Wełna mineralna & folia_B "},
                     {"gruboscProbki", "50"},
                     {"zdjecieProbki", photo()},
                     {"reportLang", "polish"},
                     {"reportType", "alpha_imp_tube"},
                     {"xTickNo", "21"},
                     {"tubeSize", "Combined"}});
    EXPECT_EQ(typeset("reportCardFramePL.tex", "reportCardWełna 50PL"), "");

    // The next sample has no impedance data, but reportType keeps the earlier sample's value.
    writeFileAtomic(reportDir() / "reportCardData.csv", dataTable(largeTube, false));
    writeCardConfig({{"nazwaUstroju", "Foam #2 100%"},
                     {"gruboscProbki", "-"},
                     {"zdjecieProbki", ""},
                     {"reportLang", "english"},
                     {"reportType", "alpha_imp_tube"},
                     {"xTickNo", "15"},
                     {"tubeSize", "Large"}});
    EXPECT_EQ(typeset("reportCardFramePL.tex", "reportCardPianka #2EN"), "");

    writeConditions(
        {"1\tWełna mineralna & folia_B \t50\tCombined\t50\t6300\t22\t45\tP-1/26\t0\tMineral "
         "wool\t50\tCombined\t50\t6300\t22\t45\tP-1/26\t0",
         "2\tPianka #\t2\tLarge\t50\t1600\t22\t45\t\t30\tFoam #2 100%\t-\tLarge\t50\t1600\t22\t45\t\t30",
         "3\tFilc {\\input{definitions.tex}} 5%\t-\tRura 80 mm\t500\t6300\t\t\t\t\tFelt\t-\tRura 80 "
         "mm\t500\t6300\t\t\t\t"});
    // Typed names print as typed, a "\input" in one included.
    writeChapters({"reportCardWełna 50PL.pdf", "reportCardPianka #2EN.pdf"},
                  figures({{photo(), "Wełna mineralna & folia_B ", "50"},
                           {"", "Pianka #", "2"},
                           {photo(), "Filc {\\input{definitions.tex}} 5%", "-"}}));
    const std::string job = "Zlecenie ł 12";
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(typeset("mainReport.tex", job), "") << "pass " << pass;
    writeReportConfig("english");
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(typeset("mainReport.tex", job + "EN"), "") << "pass " << pass;

    const std::string cardPL = pdfLayoutText(reportDir() / "reportCardWełna 50PL.pdf");
    SCOPED_TRACE(cardPL);
    EXPECT_EQ(pageCount(cardPL), 1);
    for (const std::string expected : {"Współczynnik pochłaniania dźwięku",
                                       "Wełna mineralna & folia_B",
                                       "50 mm",
                                       "22 °C",
                                       "45 %",
                                       "Karta wyników do sprawozdania z badań nr LA/123/26",
                                       "Laboratorium Akustyki Budowlanej LABAKUS Ł&K Sp. z o.o.",
                                       "Data wydania: 14.12.2026",
                                       "Rura Ø 100 (Ø 100 mm) i Rura",
                                       "Ø 29 (Ø 29,5 mm), wyniki",
                                       "50 Hz – 6300 Hz",
                                       "Re z",
                                       "0,05",
                                       "1,234",
                                       "−5,678",
                                       "2,500",
                                       "−0,125",
                                       "0,41",
                                       "0,0",
                                       "0,2",
                                       "1,0",
                                       "6300",
                                       "Zdjęcie próbki"})
        EXPECT_TRUE(contains(cardPL, expected)) << expected;
    EXPECT_FALSE(contains(cardPL, "0.05"));
    EXPECT_FALSE(contains(cardPL, "1.234"));

    const std::string cardEN = pdfLayoutText(reportDir() / "reportCardPianka #2EN.pdf");
    SCOPED_TRACE(cardEN);
    EXPECT_EQ(pageCount(cardEN), 1);
    for (const std::string expected :
         {"Sound absorption coefficient", "Foam #2 100%", "Tube Ø 100 (Ø 100 mm)", "50 Hz – 1600 Hz", "0.05",
          "0.41", "0.2", "1.0", "1600", "Results sheet of test report No. LA/123/26",
          "LABAKUS Ł&K Building Acoustics Laboratory Ltd.", "Date of issue: 2026-12-14"})
        EXPECT_TRUE(contains(cardEN, expected)) << expected;
    for (const std::string absent : {"0,05", "Re z", "1.234", "Photo of the sample", "Strona"})
        EXPECT_FALSE(contains(cardEN, absent)) << absent;
    // No thickness is given: its line stays empty.
    EXPECT_TRUE(std::regex_search(cardEN, std::regex("Sample thickness +Laboratory ID")));
    // The band labels are weighed against the graph's width on the card: fifteen bands all fit, the
    // twenty-two of the combined tubes leave room for the octaves only.
    EXPECT_TRUE(std::regex_search(
        cardEN,
        std::regex("50 +63 +80 +100 +125 +160 +200 +250 +315 +400 +500 +630 +800 +1000 +1250 +1600")));
    EXPECT_TRUE(std::regex_search(cardPL, std::regex("63 +125 +250 +500 +1000 +2000 +4000\\s")));
    EXPECT_FALSE(std::regex_search(cardPL, std::regex("80 +100 +125")));

    const std::string mainPL = pdfLayoutText(reportDir() / (job + ".pdf"));
    SCOPED_TRACE(mainPL);
    const int pagesPL = pageCount(mainPL);
    EXPECT_GE(pagesPL, 5);
    EXPECT_TRUE(contains(mainPL, "Strona 1 z " + std::to_string(pagesPL)));
    EXPECT_TRUE(contains(mainPL, "Strona " + std::to_string(pagesPL) + " z " + std::to_string(pagesPL)));
    // The title's line break stays a line break; the continuation follows on its own line.
    EXPECT_TRUE(std::regex_search(
        mainPL, std::regex("Badanie współczynnika pochłaniania *\n *materiałów porowatych")));
    for (const std::string expected : {"Sprawozdanie z badań",
                                       "nr LA/123/26",
                                       "metodą rury impedancyjnej — ZAŻÓŁĆ GĘŚLĄ JAŹŃ",
                                       "Akustix Sp. z o.o.",
                                       "ul. Długa 5, Łódź",
                                       "Wełna 100% włókien; opis & uwagi {nawias} za $5",
                                       "U/12#3",
                                       "jan_kowalski@lab.pl",
                                       "Kraków, 14.12.26",
                                       "Spis treści",
                                       "Metoda badań",
                                       "Próbki i warunki pomiaru",
                                       "Rura Ø 100 i Rura Ø 29, wyniki",
                                       "Rura Ø 100",
                                       "P-1/26",
                                       "30 mm",
                                       "Rura 80 mm",
                                       "500–6300 Hz",
                                       "22 °C",
                                       "45 %",
                                       "Pianka #",

                                       "Fot. 2. Pianka #, grubość 2 mm",
                                       "Fot. 3. Filc {\\input{definitions.tex}} 5%",
                                       "mgr inż. Anna Świątek",
                                       "Zatwierdzenie sprawozdania:",
                                       "Wartości w pasmach tercjowych",
                                       "0,05"})
        EXPECT_TRUE(contains(mainPL, expected)) << expected;
    EXPECT_TRUE(
        std::regex_search(mainPL, std::regex(R"(Fot\. 1\. Wełna mineralna & folia_B,\s+grubość 50 mm)")));
    // A Polish report shows the Polish cards of a chapter that holds both languages.
    EXPECT_FALSE(contains(mainPL, "Sound absorption coefficient"));
    EXPECT_FALSE(contains(mainPL, ", grubość -"));

    const std::string mainEN = pdfLayoutText(reportDir() / (job + "EN.pdf"));
    SCOPED_TRACE(mainEN);
    const int pagesEN = pageCount(mainEN);
    EXPECT_TRUE(contains(mainEN, "Page 1 of " + std::to_string(pagesEN)));
    EXPECT_TRUE(std::regex_search(mainEN, std::regex("Sound absorption *\n *of porous materials")));
    for (const std::string expected :
         {"Test report", "No. LA/123/26", "in an impedance tube", "Cracow, 14 Dec 2026", "Contents",
          "Test method", "Sound absorption coefficient", "0.05", "Akustix Sp. z o.o.", "Foam #2 100%",
          "Tube Ø 100", "Report approved by:"})
        EXPECT_TRUE(contains(mainEN, expected)) << expected;
    EXPECT_TRUE(std::regex_search(mainEN, std::regex(R"(Photo 1\. Mineral wool,\s+thickness 50 mm)")));
    // The English captions name the samples in English.
    EXPECT_FALSE(contains(mainEN, "Wełna mineralna"));
    EXPECT_FALSE(contains(mainEN, "Współczynnik pochłaniania dźwięku"));
}

// A job whose workbook asked for no cards: empty chapter files, no card settings; one run suffices.
// Its dictionary is an operator's edited copy from an older version, holding two words only: its own
// wording wins, but it cannot rename the laboratory, whose name comes from the profile.
TEST_F(TexReports, MainReportWithoutCardsOrPhotos) {
    writeReportConfig("polish");
    writeChapters({}, "");
    writeConditions({"1\tFilc\t20\tSmall\t500\t6300\t21\t40\t\t\tFelt\t20\tSmall\t500\t6300\t21\t40\t\t"});
    fs::remove(reportDir() / "reportCardConfig.tex");
    const std::string dictionary = readFileBytes(reportDir() / "reportDictionary.tex");
    writeFileAtomic(reportDir() / "reportDictionary.tex",
                    "\\slowo\\slLaboratorium{Pracownia Akustyki Ł}{Acoustics Lab}\n"
                    "\\slowo\\slPrzedmiotBadan{Badane wyroby Ł}{Tested products}\n");
    const std::string job = "Bez kart";
    EXPECT_EQ(typeset("mainReport.tex", job), "");
    const std::string text = pdfLayoutText(reportDir() / (job + ".pdf"));
    SCOPED_TRACE(text);
    EXPECT_TRUE(contains(text, "Karty wyników nie zostały dołączone do tego dokumentu."));
    EXPECT_FALSE(contains(text, "Dokumentacja fotograficzna"));
    EXPECT_TRUE(contains(text, "Badane wyroby Ł"));
    EXPECT_TRUE(contains(text, "Rura Ø 29"));
    EXPECT_TRUE(contains(text, "21 °C"));
    EXPECT_TRUE(contains(text, "Laboratorium Akustyki Budowlanej LABAKUS Ł&K Sp. z o.o."));
    EXPECT_FALSE(contains(text, "Pracownia Akustyki Ł"));
    EXPECT_FALSE(contains(text, "Laboratorium Akustyczne"));
    writeFileAtomic(reportDir() / "reportDictionary.tex", dictionary);
}

// What the program checked may still vanish before the engine runs: the document then fails with
// an error naming the file, never comes out without it.
// A laboratory whose Polish name takes two lines in the page header and whose English name one: the
// one run of all cards leaves the cards of the other language than the first card's to a run of their
// own, since their text area lies elsewhere; every card comes out as it does from a run of its own.
TEST_F(TexReports, CardsWhoseHeaderHasAnotherHeightGetARunOfTheirLanguage) {
    std::string profile = readFileBytes(reportDir() / "labProfile.tex");
    const std::size_t name = profile.find("\\slowo\\labName{");
    ASSERT_NE(name, std::string::npos);
    profile.replace(name, profile.find('\n', name) - name,
                    "\\slowo\\labName{Laboratorium Akustyki Budowlanej i Środowiskowej imienia Profesora "
                    "Stanisława Wielkiego przy Wydziale Inżynierii}{Short Laboratory}");
    writeFileAtomic(reportDir() / "labProfile.tex", profile);
    writeReportConfig("polish");
    const auto settings = [](const std::string& language) {
        sonavel::MappingTable table;
        for (const auto& [key, value] : Values{{"temperatura", "22"},
                                               {"wilgotnosc", "45"},
                                               {"dataFile", "reportCardData.csv"},
                                               {"nazwaUstroju", "Filc"},
                                               {"gruboscProbki", "20"},
                                               {"reportLang", language},
                                               {"tubeSize", "Large"}})
            table.emplace(key, sonavel::MappingEntry{"", 0, 0, key, value});
        return table;
    };
    const std::string data = dataTable(largeTube, false);
    std::vector<sonavel::ReportCardJob> cards{{"reportCardFilcEN", "", settings("english"), data},
                                              {"reportCardFilcPL", "", settings("polish"), data}};

    // Each card alone first, for the comparison.
    std::map<std::string, std::string> alone;
    for (const auto& card : cards) {
        writeFileAtomic(reportDir() / "reportCardData.csv", data);
        Values values;
        for (const auto& [key, entry] : card.settings)
            values[key] = entry.value;
        fromTemplate("reportCardConfigBase.tex", "reportCardConfig.tex", values);
        ASSERT_EQ(typeset("reportCardFramePL.tex", "alone"), "");
        alone[card.filename] = sonavel::e2e::toolOutput(
            "pdftoppm", {"-r", "60", QString::fromStdString((reportDir() / "alone.pdf").string())});
        alone[card.filename + " text"] = pdfLayoutText(reportDir() / "alone.pdf");
    }

    sonavel::test::WorkingFolderGuard folder;
    fs::current_path(texDirectory.parent_path());
    testing::internal::CaptureStdout();
    sonavel::generateReportCards(cards, reportDir().string() + "/", texDirectory.string());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, testing::Not(testing::HasSubstr("nie powiodło się"))) << out;
    EXPECT_THAT(out, testing::HasSubstr("Nagłówek strony ma w języku kart \"Karta: Filc (PL)\" inną wysokość "
                                        "niż w pierwszej karcie: składam je osobno"));
    for (const auto& card : cards) {
        SCOPED_TRACE(card.filename);
        const fs::path pdf = reportDir() / (card.filename + ".pdf");
        EXPECT_EQ(pdfLayoutText(pdf), alone[card.filename + " text"]);
        EXPECT_TRUE(
            sonavel::e2e::toolOutput("pdftoppm", {"-r", "60", QString::fromStdString(pdf.string())}) ==
            alone[card.filename]);
    }
}

TEST_F(TexReports, AMissingPhotoOrCardIsAnErrorNamingIt) {
    writeReportConfig("polish");
    writeFileAtomic(reportDir() / "reportCardData.csv", dataTable(largeTube, false));
    const std::string gone = (fs::path(photo()).parent_path() / "usunięte {1}.jpg").string();
    writeCardConfig({{"nazwaUstroju", "Filc"}, {"zdjecieProbki", gone}, {"reportLang", "polish"}});
    using testing::AllOf;
    using testing::EndsWith;
    using testing::StartsWith;
    EXPECT_THAT(typeset("reportCardFramePL.tex", "reportCardFilcPL"),
                AllOf(StartsWith("./reportCardPage.tex:"), EndsWith(": Nie znaleziono pliku " + gone + ".")));

    writeChapters({}, figures({{gone, "Filc", "-"}}));
    EXPECT_THAT(typeset("mainReport.tex", "Bez zdjęcia"),
                AllOf(StartsWith((reportDir() / "figures.tex").string() + ":"),
                      EndsWith(": Nie znaleziono pliku " + gone + ".")));

    writeChapters({"reportCardNieudana 3PL.pdf"}, "");
    EXPECT_THAT(typeset("mainReport.tex", "Bez karty"),
                AllOf(StartsWith((reportDir() / "04.KartyRaportowe.tex").string() + ":"),
                      EndsWith(": Nie znaleziono karty raportowej reportCardNieudana 3PL.pdf.")));
}

} // namespace
