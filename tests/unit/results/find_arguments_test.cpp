// The arguments of `sonavel --find`: every option, both spellings of a value, the searched text, and
// the argument that is wrong named in the refusal.
#include "results/find_arguments.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sonavel::results {
namespace {

using Arguments = std::vector<std::string>;

// Options work both as "--opt value" and "--opt=value". "0,5" is read as 0.5 and "a" becomes class
// "A". The words left over, "wełna" and "mineralna", join with one space into the searched text.
TEST(FindArguments, EveryOptionReachesTheSearch) {
    const FindArguments parsed = parseFindArguments({"--kind",
                                                     "chamber",
                                                     "--class=a",
                                                     "--aw-min",
                                                     "0,5",
                                                     "--aw-max=1.0",
                                                     "--from",
                                                     "2025-01-01",
                                                     "--to=2025-12-31",
                                                     "--type",
                                                     "Wełna mineralna",
                                                     "--seats",
                                                     "no",
                                                     "--limit",
                                                     "10",
                                                     "--csv",
                                                     "wyniki.csv",
                                                     "--sheet=arkusz.pdf",
                                                     "--lang",
                                                     "en",
                                                     "wełna",
                                                     "mineralna"});
    // The whole filter is compared, so every option must land in its own field and leave the
    // others at their defaults.
    SearchFilter expected;
    expected.text = "wełna mineralna";
    expected.kind = ResultKind::Chamber;
    expected.absorptionClass = "A";
    expected.alphaWMin = 0.5;
    expected.alphaWMax = 1.0;
    expected.from = ColumnDateTime{2025, 1, 1};
    expected.to = ColumnDateTime{2025, 12, 31};
    expected.materialType = "Wełna mineralna";
    // "--seats no" selects the results whose seats were not occupied.
    expected.seats = SeatFilter::NotOccupied;
    EXPECT_EQ(parsed.filter, expected);
    EXPECT_EQ(parsed.limit, 10u);
    EXPECT_EQ(parsed.csv, std::filesystem::path("wyniki.csv"));
    EXPECT_EQ(parsed.sheet, std::filesystem::path("arkusz.pdf"));
    EXPECT_TRUE(parsed.english);
}

// No arguments give the empty filter, no limit, no CSV or sheet, and Polish.
TEST(FindArguments, NoArgumentsAskForEveryResultAndTwoDashesEndTheOptions) {
    const FindArguments all = parseFindArguments({});
    EXPECT_EQ(all.filter, SearchFilter{});
    EXPECT_FALSE(all.limit);
    EXPECT_FALSE(all.csv);
    EXPECT_FALSE(all.sheet);
    EXPECT_FALSE(all.english);
    // After "--" every word, even one starting with dashes, is searched text and no longer an
    // option.
    EXPECT_EQ(parseFindArguments({"--seats", "yes", "--", "--kind", "-x"}).filter.text, "--kind -x");
    EXPECT_EQ(parseFindArguments({"--seats", "yes"}).filter.seats, SeatFilter::Occupied);
    // A lone "-" is not refused as an unknown option, and the "--kind=tube" before it still
    // applies.
    EXPECT_EQ(parseFindArguments({"--kind=tube", "-"}).filter.kind, ResultKind::Tube);
}

// Every refusal comes from parseFindArguments as FilterError. So range and crossing checks run
// during parsing, not later in the search.
TEST(FindArguments, AWrongArgumentIsNamed) {
    struct Case {
        Arguments arguments;
        const char* message;
    };
    // "--lang" needs "--sheet" as well; given both, an unknown language is named. An option at the
    // end with no value after it is refused by name.
    const Case cases[] = {
        {{"--colour", "red"}, "nieznana opcja \"--colour\""},
        {{"--kind", "room"}, "--kind przyjmuje chamber, tube, a podano \"room\""},
        {{"--class", "F"}, "nieznana klasa pochłaniania \"F\""},
        {{"--aw-min", "dużo"}, "--aw-min wymaga liczby, a podano \"dużo\""},
        {{"--aw-max", "1.5"}, "αw do musi leżeć między 0 a 1"},
        {{"--aw-min", "0.9", "--aw-max", "0.5"}, "αw od 0.9 jest większe niż αw do 0.5"},
        {{"--from", "01.01.2025"}, "--from wymaga daty w postaci RRRR-MM-DD, a podano \"01.01.2025\""},
        {{"--to", "2025-02-30"}, "--to wymaga daty"},
        {{"--from", "2026-01-01", "--to", "2025-01-01"},
         "data od 01.01.2026 jest późniejsza niż data do 01.01.2025"},
        {{"--limit", "0"}, "--limit wymaga dodatniej liczby całkowitej, a podano \"0\""},
        {{"--limit", "10x"}, "--limit wymaga dodatniej liczby całkowitej"},
        {{"--seats", "maybe"}, "--seats przyjmuje no, yes"},
        {{"--lang", "de", "--sheet", "a.pdf"}, "--lang przyjmuje en, pl, a podano \"de\""},
        {{"--lang", "en"}, "--lang wybiera język arkusza porównawczego i wymaga --sheet"},
        {{"wełna", "--csv"}, "po --csv brakuje wartości"},
    };
    for (const Case& c : cases) {
        try {
            parseFindArguments(c.arguments);
            ADD_FAILURE() << c.message << ": accepted";
        } catch (const FilterError& error) {
            // Matching by substring lets a message carry more context than the expected words.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    // The usage text shows the command it documents.
    EXPECT_NE(findUsage().find("sonavel --find"), std::string::npos);
}

} // namespace
} // namespace sonavel::results
