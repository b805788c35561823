// The chamber kind's result tables as read from the fixture workbooks (tests/fixtures/chamber), their
// printf formats at halfway values, the data table text and the graph scale rules of the cards.

#include "chamber/result_tables.h"
#include "platform/stage_end.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sonavel {
namespace {

using testing::HasSubstr;

// SONAVEL_FIXTURES_DIR comes from the build; the trailing slash lets file names be appended
// directly.
const std::string fixtures = std::string(SONAVEL_FIXTURES_DIR) + "/chamber/";

// printfFixed must give exactly what C printf gives for the exact binary value of each double. For
// example, 3.5 is exact and ties to the even 4, and -0.004 rounds to zero but keeps its sign as
// "-0.00".
TEST(ChamberFormats, CorrectlyRoundedAtHalfwayValuesWhateverTheLocale) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // Exact binary halves go to the even digit; 2.675, 1.005 and 0.35 lie just below their halves.
    for (const Case& c : {Case{0.125, 2, "0.12"}, Case{0.375, 2, "0.38"}, Case{2.675, 2, "2.67"},
                          Case{1.005, 2, "1.00"}, Case{0.25, 1, "0.2"}, Case{0.75, 1, "0.8"},
                          Case{0.35, 1, "0.3"}, Case{2.5, 0, "2"}, Case{3.5, 0, "4"}, Case{100.5, 0, "100"},
                          Case{-0.004, 2, "-0.00"}, Case{12345.678, 1, "12345.7"}, Case{5000.0, 0, "5000"}})
        EXPECT_EQ(printfFixed(c.value, c.decimals), c.text) << c.value << " %." << c.decimals << "f";
}

// A band table whose band results are `results` in its first bands and 0 in the others.
BandTable table(BandQuantity quantity, const std::vector<double>& results) {
    // Only the first results.size() bands are set; the others keep the values BandTable{quantity}
    // gives them.
    BandTable rows{quantity};
    for (std::size_t band = 0; band < results.size(); ++band)
        rows.band[band] = results[band];
    return rows;
}

// Splits at '\n' without producing an empty last element. For "a\nb\n": end=1 gives "a" and
// start=2; end=3 gives "b" and start=4, which equals the size, so the loop stops.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// The axis holds what the card plots: the results as printed, so 1.2004 (printed 1.20) and 5.04
// (printed 5.0) need no higher top.
TEST(ChamberGraphScale, AlphaTopIsTheLargestResultAtLeastOneRoundedUpToAFifth) {
    struct Case {
        double largest;
        const char* top;
    };
    // Each table also holds 0.10 and -0.20, so c.largest is the maximum only when it exceeds 0.10.
    // For -0.05 the maximum is 0.10, and the floor of one gives "1.0". For 1.2051, printed as
    // 1.21, the next fifth up is 1.4, and the step stays "0.1".
    for (const Case& c :
         {Case{0.85, "1.0"}, Case{1.00, "1.0"}, Case{1.05, "1.2"}, Case{1.20, "1.2"}, Case{1.21, "1.4"},
          Case{1.60, "1.6"}, Case{-0.05, "1.0"}, Case{1.2004, "1.2"}, Case{1.2051, "1.4"}}) {
        const GraphScale scale =
            graphScale(table(BandQuantity::AbsorptionCoefficient, {0.10, c.largest, -0.20}));
        EXPECT_EQ(scale, (GraphScale{c.top, "0.1"})) << c.largest;
    }
}

TEST(ChamberGraphScale, AreaTopIsFiveOrTenNeverMore) {
    struct Case {
        std::vector<double> results;
        GraphScale scale;
    };
    // Results printed to one decimal choose the top: 5.1 is above 5, so the top is 10 with step
    // 1.0. 12.3 still gives 10, and 5.04, printed as 5.0, stays at 5 with step 0.5.
    for (const Case& c :
         {Case{{1.0, 5.0}, {"5", "0.5"}}, Case{{5.1, 0.3}, {"10", "1.0"}}, Case{{12.3, 2.0}, {"10", "1.0"}},
          Case{{-0.4, -1.2}, {"5", "0.5"}}, Case{{5.04, 1.0}, {"5", "0.5"}}})
        EXPECT_EQ(graphScale(table(BandQuantity::AbsorptionArea, c.results)), c.scale) << c.results.front();
}

TEST(ChamberResultTables, CellsRowsAndFormatsOfEveryTable) {
    const Workbook book = openWorkbook(fixtures + "results_all.xlsm");
    // The fixture holds halfway values in the first row of every table (see make_fixtures.py).
    const std::vector<std::string> alphaW = lines(weightingTableText(readAlphaWTable(book)));
    // Six lines, one per row of the αw table.
    ASSERT_EQ(alphaW.size(), 6u);
    EXPECT_EQ(alphaW[0], "124 0.62 0.65");
    EXPECT_EQ(alphaW[5], "4000 1.00 0.75");

    const std::vector<std::string> alpha =
        lines(bandTableText(readBandTable(book, BandQuantity::AbsorptionCoefficient)));
    // One line per band, 18 bands from 100 to 5000 Hz: frequency, the two times, then the two
    // results.
    ASSERT_EQ(alpha.size(), 18u);
    // Frequency and T1 from row 51, T2 from row 14, the results from row 49.
    EXPECT_EQ(alpha[0], "100 2.67 7.12 0.12 0.38");
    EXPECT_EQ(alpha[1], "125 7.35 5.05 0.36 0.35");
    EXPECT_EQ(alpha[17], "5000 2.18 1.60 0.96 1.00");

    const std::vector<std::string> area =
        lines(bandTableText(readBandTable(book, BandQuantity::AbsorptionArea)));
    ASSERT_EQ(area.size(), 18u);
    // The area table prints its results to one decimal, where the absorption coefficient table
    // prints two; the frequency and time columns are the same.
    EXPECT_EQ(area[0], "100 2.67 7.12 0.2 0.8");
    EXPECT_EQ(area[10], "1000 5.62 2.99 4.5 4.5");
}

TEST(ChamberResultTables, ACellThatHoldsNoNumberEndsTheStageNamingFileSheetAndCell) {
    struct Case {
        const char* file;
        bool alphaW;
        BandQuantity quantity;
        std::vector<std::string> mentions;
    };
    // Each case gives the fixture, which reader to call (αw or band table), the quantity, and the
    // substrings the error text must contain: the sheet, the cell and the cell's content or its
    // kind.
    const Case cases[] = {
        {"results_bad_text.xlsm",
         false,
         BandQuantity::AbsorptionCoefficient,
         {"\"Obliczenia\"", "G52", "\"n/d\""}},
        {"results_bad_empty.xlsm", false, BandQuantity::AbsorptionArea, {"\"Obliczenia\"", "D20", "pusta"}},
        {"results_bad_error.xlsm",
         false,
         BandQuantity::AbsorptionCoefficient,
         {"\"Obliczenia\"", "I60", "#DIV/0!"}},
        {"results_bad_outside.xlsm", false, BandQuantity::AbsorptionArea, {"\"Obliczenia\"", "K49", "poza"}},
        {"results_bad_alpha_w.xlsm",
         true,
         BandQuantity::AbsorptionCoefficient,
         {"\"Obl_wskaźnika\"", "D7", "0,80"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Workbook book = openWorkbook(fixtures + c.file);
        // A try/catch is used instead of EXPECT_THROW so that the message can be examined; falling
        // through to ADD_FAILURE means the reader accepted the bad cell.
        try {
            if (c.alphaW)
                readAlphaWTable(book);
            else
                readBandTable(book, c.quantity);
            ADD_FAILURE() << "no error";
        } catch (const StageError& error) {
            // The full path of the fixture, not just its name.
            EXPECT_THAT(error.what(), HasSubstr(fixtures + c.file));
            for (const auto& mention : c.mentions)
                EXPECT_THAT(error.what(), HasSubstr(mention));
        }
    }
}

// The Sheet is built in memory, so the readers are tested without any file.
TEST(ChamberResultTables, BooleanAndDateCellsGiveTheirStoredNumber) {
    const Sheet sheet("Obliczenia", {{0, 0, Cell{CellType::Boolean, 1.0, ""}},
                                     {0, 1, Cell{CellType::Date, 45000.5, ""}},
                                     {0, 2, Cell{CellType::Number, -0.25, ""}}});
    const Workbook book("wyniki.xlsm", {sheet}, DateSystem::Base1900);
    EXPECT_EQ(resultNumber(book, book.sheet("Obliczenia"), 0, 0), 1.0);
    // A date cell gives its stored serial number unchanged, not a converted date.
    EXPECT_EQ(resultNumber(book, book.sheet("Obliczenia"), 0, 1), 45000.5);
    EXPECT_EQ(resultNumber(book, book.sheet("Obliczenia"), 0, 2), -0.25);
    // Positions where the sheet has no cell, at column 3 or at row 1, must end the stage.
    EXPECT_THROW(resultNumber(book, book.sheet("Obliczenia"), 0, 3), StageError);
    EXPECT_THROW(resultNumber(book, book.sheet("Obliczenia"), 1, 0), StageError);
}

} // namespace
} // namespace sonavel
