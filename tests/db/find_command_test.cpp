// `sonavel --find` as scripts run it: the built executable against a seeded database, its JSON lines,
// exit codes 0, 1 and 2, the CSV file and the comparison sheet read back with pdftotext.
#include "support/child_process.h"
#include "support/pdf_tools.h"
#include "support/results_database.h"
#include "support/temp_folder.h"
#include "support/whole_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace sonavel {
namespace {

using test::ResultsDatabase;
using ::testing::HasSubstr;
using ::testing::Not;

const std::filesystem::path labProfile = std::filesystem::path(SONAVEL_FIXTURES_DIR) / "lab-profile";

struct Found {
    int exitCode = -1;
    std::vector<nlohmann::json> results;
    std::string err;
};

Found find(const std::string& url, const std::vector<std::string>& arguments) {
    QStringList list{"--find"};
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DATABASE_URL", QString::fromStdString(url));
    environment.insert("LAB_PROFILE", QString::fromStdString(labProfile.string()));
    environment.remove("DISPLAY");
    const test::Finished finished = test::ChildProcess(list, environment).finish();
    Found found{finished.exitCode, {}, finished.err};
    std::istringstream lines(finished.out);
    for (std::string line; std::getline(lines, line);)
        found.results.push_back(nlohmann::json::parse(line));
    return found;
}

// "chamber 3": a result's kind and material, as the seed names them.
std::vector<std::string> named(const Found& found) {
    std::vector<std::string> names;
    for (const nlohmann::json& result : found.results)
        names.push_back(result["kind"].get<std::string>() + " " +
                        std::to_string(result["material_id"].get<int>()));
    return names;
}

class FindCommand : public ::testing::Test {
protected:
    ResultsDatabase database;
    test::TempFolder folder;
};

TEST_F(FindCommand, EachOptionAndTheirCombinationsBestMatchFirst) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{"wełna"}, {"chamber 3", "chamber 2", "tube 11", "chamber 1", "chamber 5"}},
        {{"wełna", "mineralna", "50", "mm"}, {"chamber 2", "tube 11", "chamber 1", "chamber 3"}},
        {{"--kind", "tube", "wełna"}, {"tube 11"}},
        {{"--class", "A"}, {"chamber 3", "chamber 6", "chamber 1"}},
        {{"--aw-min", "0.85", "--aw-max=0.9"}, {"chamber 6", "chamber 2", "chamber 1"}},
        {{"--from", "2026-01-01"}, {"tube 12", "chamber 3"}},
        {{"--to", "2024-05-08"}, {"chamber 8", "chamber 5"}},
        {{"--type", "Fotel", "--seats", "yes"}, {"chamber 6"}},
        {{"--kind", "chamber", "--class", "A", "--from", "2025-01-01", "--to", "2025-12-31", "wełna"},
         {"chamber 1"}},
        {{"--limit", "2"}, {"tube 12", "chamber 3"}},
        {{"beton"}, {}},
    };
    for (const Case& c : cases) {
        const Found found = find(database.url(), c.arguments);
        EXPECT_EQ(found.exitCode, 0) << c.arguments.front() << found.err;
        EXPECT_EQ(named(found), c.expected) << c.arguments.front();
    }
    EXPECT_THAT(find(database.url(), {"beton"}).err, HasSubstr("pasujące wyniki: 0"));
}

TEST_F(FindCommand, AResultLineCarriesTheBandsByFrequencyAndNullForNoValue) {
    const Found found = find(database.url(), {"Filc"});
    ASSERT_EQ(found.results.size(), 1u) << found.err;
    const nlohmann::json& felt = found.results.front();
    EXPECT_EQ(felt["kind"], "tube");
    EXPECT_EQ(felt["material"], "Filc poliestrowy 20 mm");
    EXPECT_EQ(felt["producer"], "Żywiec Pianki Sp. j.");
    EXPECT_EQ(felt["client"], "Izolbud Sp. z o.o.");
    EXPECT_EQ(felt["date"], "2025-05-14");
    EXPECT_EQ(felt["measurement_id"], 9);
    EXPECT_EQ(felt["seats_occupied"], false);
    EXPECT_TRUE(felt["alpha_w"].is_null());
    EXPECT_TRUE(felt["class"].is_null());
    EXPECT_DOUBLE_EQ(felt["bands"]["100"].get<double>(), 0.02);
    EXPECT_DOUBLE_EQ(felt["bands"]["1600"].get<double>(), 0.67);
    EXPECT_TRUE(felt["bands"]["2000"].is_null());
    EXPECT_TRUE(felt["bands"]["5000"].is_null());

    const nlohmann::json seats = find(database.url(), {"--seats", "yes"}).results.at(0);
    EXPECT_EQ(seats["seats_occupied"], true);
    EXPECT_DOUBLE_EQ(seats["alpha_w"].get<double>(), 0.9);
    EXPECT_EQ(seats["class"], "A");
    EXPECT_DOUBLE_EQ(seats["octaves"]["125"].get<double>(), 0.45);
}

TEST_F(FindCommand, WrongArgumentsEndWithTwoADatabaseErrorWithOne) {
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"--kind", "room"},
                                                  {"--class", "F"},
                                                  {"--from", "14.12.2026"},
                                                  {"--aw-min", "x"},
                                                  {"--limit", "-3"},
                                                  {"--colour"},
                                                  {"--type", "Beton"}}) {
        const Found found = find(database.url(), wrong);
        EXPECT_EQ(found.exitCode, 2) << wrong.front();
        EXPECT_TRUE(found.results.empty());
        EXPECT_THAT(found.err, HasSubstr("sonavel --find: ")) << wrong.front();
    }
    EXPECT_THAT(find(database.url(), {"--kind", "room"}).err, HasSubstr("użycie: sonavel --find"));

    const std::string password = "tajne-Hasło-42";
    const Found refused = find("mysql://sonavel:" + password + "@127.0.0.1:9/sonavel", {"wełna"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.results.empty());
    EXPECT_THAT(refused.err,
                HasSubstr("Nie można połączyć się z bazą danych mysql://sonavel:***@127.0.0.1:9/sonavel"));
    EXPECT_THAT(refused.err, Not(HasSubstr(password)));
}

TEST_F(FindCommand, CsvHoldsEveryPrintedResultWithDecimalPoints) {
    const std::filesystem::path csv = folder.path() / "wyniki wełny.csv";
    const Found found = find(database.url(), {"--csv", csv.string(), "wełna"});
    ASSERT_EQ(found.exitCode, 0) << found.err;
    const std::string text = test::readWhole(csv);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 6u) << text;
    EXPECT_THAT(lines[0], HasSubstr("kind,result_id,material_id,material,producer,client"));
    EXPECT_THAT(lines[1],
                HasSubstr("chamber,3,3,Wełna mineralna 100 mm,ROCKWOOL Polska Sp. z o.o.,Izolbud Sp. z o.o.,"
                          "Wełna mineralna,3,2026-02-05,0,1.00,,A,,,10.8,100,0.45,0.62,"));
    // The tube's NULL bands are empty fields, not zeros.
    EXPECT_THAT(lines[3], HasSubstr(",0.91,,,,,,,,,,,"));
    EXPECT_THAT(found.err, HasSubstr("plik CSV zapisano: " + csv.string()));

    // No match writes the header alone.
    ASSERT_EQ(find(database.url(), {"--csv", csv.string(), "beton"}).exitCode, 0);
    EXPECT_EQ(test::readWhole(csv).find('\n'), test::readWhole(csv).size() - 1);
}

TEST_F(FindCommand, TheComparisonSheetInEitherLanguage) {
    const std::filesystem::path polish = folder.path() / "arkusz wełny.pdf";
    const Found found = find(database.url(), {"--sheet", polish.string(), "Wełna mineralna 50"});
    ASSERT_EQ(found.exitCode, 0) << found.err;
    EXPECT_THAT(found.err, HasSubstr("arkusz porównawczy zapisano: " + polish.string()));
    ASSERT_TRUE(e2e::validPdf(polish));
    const std::string text = e2e::pdfFlatText(polish);
    for (const char* expected :
         {"Laboratorium Akustyki Budowlanej LABAKUS Ł&K Sp. z o.o.", "Arkusz porównawczy",
          "Porównanie współczynników pochłaniania dźwięku", "Wełna mineralna 50 mm",
          "ROCKWOOL Polska Sp. z o.o.", "Knauf Insulation Sp. z o.o.", "Kino-Projekt", "rura impedancyjna",
          "komora pogłosowa", "12.03.2025", "0,96", "0,90", "Strona 1 z 1",
          "odnoszą się wyłącznie do badanych obiektów", "nie jest raportem z badań"})
        EXPECT_THAT(text, HasSubstr(expected));
    // The large tube's bands above 1600 Hz are "–", never 0: its row ends in 0,91 and five of them.
    std::istringstream layout(e2e::pdfLayoutText(polish));
    std::string tubeRow;
    for (std::string line; std::getline(layout, line);)
        if (line.find("0,05") != std::string::npos && line.find("0,91") != std::string::npos)
            tubeRow = line;
    EXPECT_THAT(tubeRow, ::testing::MatchesRegex(".*0,91 +– +– +– +– +–"));

    const std::filesystem::path english = folder.path() / "sheet.pdf";
    ASSERT_EQ(
        find(database.url(), {"--sheet", english.string(), "--lang", "en", "--kind", "chamber", "wełna"})
            .exitCode,
        0);
    const std::string englishText = e2e::pdfFlatText(english);
    for (const char* expected :
         {"LABAKUS Ł&K Building Acoustics Laboratory Ltd.", "Comparison sheet", "reverberation room",
          "2025-03-12", "0.96", "relate only to the items tested", "Page 1 of 1"})
        EXPECT_THAT(englishText, HasSubstr(expected));
    EXPECT_THAT(englishText, Not(HasSubstr("0,96")));
}

TEST_F(FindCommand, ASheetTakesTheFirstEightAndNoneIsMadeWithoutAMatch) {
    const std::filesystem::path sheet = folder.path() / "wszystko.pdf";
    const Found all = find(database.url(), {"--sheet", sheet.string()});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(all.results.size(), 14u);
    EXPECT_THAT(all.err, HasSubstr("(pierwsze 8 z 14 wyników: więcej arkusz nie mieści)"));
    EXPECT_TRUE(e2e::validPdf(sheet));

    const std::filesystem::path none = folder.path() / "nic.pdf";
    const Found nothing = find(database.url(), {"--sheet", none.string(), "beton"});
    EXPECT_EQ(nothing.exitCode, 0);
    EXPECT_THAT(nothing.err, HasSubstr("arkusza porównawczego nie utworzono: żaden wynik nie pasuje"));
    EXPECT_FALSE(std::filesystem::exists(none));
}

} // namespace
} // namespace sonavel
