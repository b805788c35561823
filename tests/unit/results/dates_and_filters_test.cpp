// Dates as the command line and the database write them, and the checks a search's filter passes
// before anything is asked of the database.
#include "results/dates.h"
#include "results/search_filter.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace sonavel::results {
namespace {

// readIsoDate accepts only the exact form YYYY-MM-DD for a day that exists. So 2024-02-29 passes
// as a leap day, while 2025-02-29, month 13 or 00, one-digit fields, a two-digit year, a trailing
// space, slashes and the empty text all give nullopt.
TEST(ResultDates, IsoDatesAreWholeAndReal) {
    struct Case {
        const char* text;
        std::optional<ColumnDateTime> date;
    };
    const Case cases[] = {
        {"2026-01-31", ColumnDateTime{2026, 1, 31}},
        {"2024-02-29", ColumnDateTime{2024, 2, 29}},
        {"2025-02-29", std::nullopt},
        {"2026-13-01", std::nullopt},
        {"2026-00-10", std::nullopt},
        {"2026-1-31", std::nullopt},
        {"26-01-31", std::nullopt},
        {"2026-01-31 ", std::nullopt},
        {"2026/01/31", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readIsoDate(c.text), c.date) << c.text;
}

// A server value may be a date alone or a date and time joined by a space. Midnight equals the
// date alone, and a "T" separator or the all-zero date gives nullopt. isoDate and dottedDate both
// pad the day to two digits.
TEST(ResultDates, TheServersDateTimesAndTheirTexts) {
    EXPECT_EQ(readServerDateTime("2025-03-12 00:00:00"), (ColumnDateTime{2025, 3, 12}));
    EXPECT_EQ(readServerDateTime("2025-03-12 13:04:05"), (ColumnDateTime{2025, 3, 12, 13, 4, 5}));
    EXPECT_EQ(readServerDateTime("2025-03-12"), (ColumnDateTime{2025, 3, 12}));
    EXPECT_EQ(readServerDateTime("2025-03-12T00:00:00"), std::nullopt);
    EXPECT_EQ(readServerDateTime("0000-00-00 00:00:00"), std::nullopt);
    EXPECT_EQ(isoDate({2025, 3, 2}), "2025-03-02");
    EXPECT_EQ(dottedDate({2025, 3, 2}), "02.03.2025");
}

// nextDay rolls over at the year's end, after February 28 in leap and common years, and after a
// 30-day month.
TEST(ResultDates, TheNextDayCrossesMonthsYearsAndLeapDays) {
    EXPECT_EQ(nextDay({2025, 12, 31}), (ColumnDateTime{2026, 1, 1}));
    EXPECT_EQ(nextDay({2024, 2, 28}), (ColumnDateTime{2024, 2, 29}));
    EXPECT_EQ(nextDay({2025, 2, 28}), (ColumnDateTime{2025, 3, 1}));
    EXPECT_EQ(nextDay({2025, 4, 30}), (ColumnDateTime{2025, 5, 1}));
}

// checkedFilter throws FilterError with a Polish reason that repeats the offending values. An
// empty message marks a filter that must pass.
TEST(SearchFilterCheck, ImpossibleFiltersAreRefusedWithTheirReason) {
    struct Case {
        const char* name;
        SearchFilter filter;
        const char* message; // empty: accepted
    };
    SearchFilter unknownClass;
    unknownClass.absorptionClass = "F";
    SearchFilter lowAlpha;
    lowAlpha.alphaWMin = -0.1;
    SearchFilter highAlpha;
    highAlpha.alphaWMax = 1.05;
    SearchFilter crossedAlpha;
    crossedAlpha.alphaWMin = 0.9;
    crossedAlpha.alphaWMax = 0.5;
    SearchFilter crossedDates;
    crossedDates.from = ColumnDateTime{2026, 1, 2};
    crossedDates.to = ColumnDateTime{2026, 1, 1};
    SearchFilter oneDay;
    // A range whose ends are the same day is accepted: only a start later than the end is refused.
    oneDay.from = oneDay.to = ColumnDateTime{2026, 1, 1};
    SearchFilter bounds;
    // The αw limits are inclusive, so exactly 0 and exactly 1 pass.
    bounds.alphaWMin = 0.0;
    bounds.alphaWMax = 1.0;
    const Case cases[] = {
        {"unknown class", unknownClass, "nieznana klasa pochłaniania \"F\""},
        {"αw below 0", lowAlpha, "αw od musi leżeć między 0 a 1, a jest -0.1"},
        {"αw above 1", highAlpha, "αw do musi leżeć między 0 a 1, a jest 1.05"},
        {"αw range crossed", crossedAlpha, "αw od 0.9 jest większe niż αw do 0.5"},
        {"dates crossed", crossedDates, "data od 02.01.2026 jest późniejsza niż data do 01.01.2026"},
        {"one day", oneDay, ""},
        {"whole αw scale", bounds, ""},
    };
    for (const Case& c : cases) {
        if (*c.message == '\0') {
            EXPECT_NO_THROW(checkedFilter(c.filter)) << c.name;
            continue;
        }
        try {
            checkedFilter(c.filter);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const FilterError& error) {
            // The expected text need only occur inside the error message, which may carry more
            // around it.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.name << ": " << error.what();
        }
    }
}

// checkedFilter returns a tidied copy: leading and trailing spaces and tabs go, inner spaces stay,
// and the class is upper-cased, so " a" becomes "A".
TEST(SearchFilterCheck, TextAndClassAreTidied) {
    SearchFilter filter;
    filter.text = "  wełna mineralna \t";
    filter.absorptionClass = " a";
    filter.materialType = " Wełna mineralna ";
    const SearchFilter checked = checkedFilter(filter);
    EXPECT_EQ(checked.text, "wełna mineralna");
    EXPECT_EQ(checked.absorptionClass, "A");
    EXPECT_EQ(checked.materialType, "Wełna mineralna");
    // These five letters are the classes checkedFilter knows, which is why "F" is refused above.
    EXPECT_EQ(absorptionClassNames(), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
}

// Without a text the default order is by date, and a searched text switches it to relevance. In
// both cases the flag is true, and by the test's name that means best or newest first.
TEST(SearchFilterCheck, BestMatchesFirstForATextTheNewestOtherwise) {
    SearchFilter filter;
    EXPECT_EQ(defaultOrder(filter), (SortOrder{SortColumn::Date, true}));
    filter.text = "pianka";
    EXPECT_EQ(defaultOrder(filter), (SortOrder{SortColumn::Relevance, true}));
}

} // namespace
} // namespace sonavel::results
