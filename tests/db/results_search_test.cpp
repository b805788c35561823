// The search of the results browser and of `sonavel --find` against a real server seeded with
// fixtures/results/seed.sql: the text over material, producer and client names as the collation folds
// them, every filter and their combinations, the orders, pages that neither repeat nor skip a result,
// NULL bands as no value, a restarted server and a failing statement.
#include "db/database_error.h"
#include "results/result_search.h"
#include "support/private_server.h"
#include "support/results_database.h"
#include "support/sql_script.h"
#include "support/whole_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace sonavel::results {
namespace {

using test::ResultsDatabase;
using ::testing::HasSubstr;
using ::testing::Not;

// A result as the seed names it: its kind and its material's key.
using Found = std::pair<ResultKind, std::uint64_t>;
// Short names so the expected lists below read as pairs of kind and material key.
constexpr ResultKind chamber = ResultKind::Chamber;
constexpr ResultKind tube = ResultKind::Tube;

// Each test builds its own ResultsDatabase, then a Connection from its settings, then a
// ResultSearch over that connection. Members are initialised in declaration order, so reordering
// these three fields would hand the search a connection that is not yet constructed.
class ResultsSearch : public ::testing::Test {
protected:
    // Plans with the given order, or with defaultOrder(filter) when none is given, and fetches one
    // page of up to 1000 rows from offset 0. It also checks the page length against the count, so
    // every test that goes through here checks that count and page agree. The seed holds 14
    // results, far below the page size.
    std::vector<ResultRow> all(const SearchFilter& filter, std::optional<SortOrder> order = std::nullopt) {
        const SearchPlan plan = search.plan(filter, order.value_or(defaultOrder(filter)));
        const ResultCount count = search.count(plan);
        std::vector<ResultRow> rows = search.page(plan, 0, 1000);
        EXPECT_EQ(rows.size(), count.total()) << filter.text;
        return rows;
    }

    // Reduces each row to its kind and material key, keeping order and repeats, since the expected
    // lists compare order as well as membership.
    std::vector<Found> found(const SearchFilter& filter, std::optional<SortOrder> order = std::nullopt) {
        std::vector<Found> result;
        for (const ResultRow& row : all(filter, order))
            result.emplace_back(row.kind, row.materialId);
        return result;
    }

    // Every field but the text keeps SearchFilter's defaults, so nothing else narrows the result.
    static SearchFilter text(const char* searched) {
        SearchFilter filter;
        filter.text = searched;
        return filter;
    }

    ResultsDatabase database;
    Connection connection{database.settings()};
    ResultSearch search{connection};
};

TEST_F(ResultsSearch, TheTextFindsNamesAsTheCollationFoldsThemBestMatchesFirst) {
    struct Case {
        const char* text;
        std::vector<Found> expected;
    };
    // A material appears once per result row, so a key listed twice means two rows for the same
    // material.
    const Case cases[] = {
        // Capitals and Polish letters fold as the collation folds them; equal matches go newest first.
        {"wełna", {{chamber, 3}, {chamber, 2}, {tube, 11}, {chamber, 1}, {chamber, 5}}},
        {"WEŁNA SZKLANA", {{chamber, 5}}},
        // Without "ł" no name holds the text, yet the similar names are found.
        {"welna", {{chamber, 3}, {chamber, 2}, {tube, 11}, {chamber, 1}, {chamber, 5}}},
        // The whole name first, then a similar one; the same name from two producers counts twice.
        {"Wełna mineralna 50 mm", {{chamber, 2}, {tube, 11}, {chamber, 1}, {chamber, 3}}},
        // A producer's name finds its materials, a client's name the measurements made for it.
        {"Knauf", {{chamber, 2}, {chamber, 8}, {chamber, 5}}},
        {"kino-projekt", {{chamber, 6}, {chamber, 6}, {chamber, 1}}},
        {"łódź", {{tube, 12}, {chamber, 7}, {chamber, 4}}},
        // Inside a name, in a producer's and in a client's.
        {"mela", {{tube, 12}}},
        // Of one measurement's results the one filed later comes first.
        {"ŻYWIEC", {{tube, 12}, {tube, 10}, {tube, 9}}},
        {"Szczelinowy", {{chamber, 8}}},
        {"beton komórkowy", {}},
        // Characters of SQL in a text are only characters.
        {"%", {}},
        {"' OR '1'='1", {}},
    };
    // No order is passed, so defaultOrder decides, and the expected lists encode the order it
    // yields for a text filter.
    for (const Case& c : cases)
        EXPECT_EQ(found(text(c.text)), c.expected) << c.text;
}

TEST_F(ResultsSearch, EachFilterAndTheirCombinations) {
    struct Case {
        const char* name;
        std::function<void(SearchFilter&)> set;
        std::vector<Found> expected; // newest first
    };
    const Case cases[] = {
        {"tube", [](SearchFilter& f) { f.kind = tube; }, {{tube, 12}, {tube, 9}, {tube, 10}, {tube, 11}}},
        {"class A",
         [](SearchFilter& f) { f.absorptionClass = "A"; },
         {{chamber, 3}, {chamber, 6}, {chamber, 1}}},
        {"class e", [](SearchFilter& f) { f.absorptionClass = "e"; }, {}},
        {"αw from 0.85",
         [](SearchFilter& f) { f.alphaWMin = 0.85; },
         {{chamber, 3}, {chamber, 6}, {chamber, 2}, {chamber, 1}}},
        {"αw to 0.5", [](SearchFilter& f) { f.alphaWMax = 0.5; }, {{chamber, 7}, {chamber, 4}, {chamber, 8}}},
        {"αw 0.6 to 0.8",
         [](SearchFilter& f) { f.alphaWMin = 0.6, f.alphaWMax = 0.8; },
         {{chamber, 6}, {chamber, 5}, {chamber, 13}}},
        {"2025",
         [](SearchFilter& f) {
             // The comma operator carries both assignments in one statement. Material 6 appears
             // twice because two of its rows fall in this year.
             f.from = ColumnDateTime{2025, 1, 1}, f.to = ColumnDateTime{2025, 12, 31};
         },
         {{chamber, 6},
          {chamber, 6},
          {chamber, 2},
          {tube, 9},
          {tube, 10},
          {tube, 11},
          {chamber, 1},
          {chamber, 7}}},
        {"from a day on",
         [](SearchFilter& f) {
             // Only the lower bound is set. The filter is fresh for each case, so `to` keeps its
             // default.
             f.from = ColumnDateTime{2026, 2, 5};
         },
         {{tube, 12}, {chamber, 3}}},
        {"to a day",
         [](SearchFilter& f) {
             // The one undated result, "Pianka akustyczna 30 mm", does not come back here, so a
             // date bound leaves out rows that have no date.
             f.to = ColumnDateTime{2023, 4, 4};
         },
         {{chamber, 5}}},
        {"type",
         [](SearchFilter& f) { f.materialType = "pianka"; },
         {{tube, 12}, {tube, 9}, {tube, 10}, {chamber, 13}}},
        {"seats occupied", [](SearchFilter& f) { f.seats = SeatFilter::Occupied; }, {{chamber, 6}}},
        {"seats empty, chamber",
         [](SearchFilter& f) { f.seats = SeatFilter::NotOccupied, f.kind = chamber; },
         {{chamber, 3},
          {chamber, 6},
          {chamber, 2},
          {chamber, 1},
          {chamber, 7},
          {chamber, 4},
          {chamber, 8},
          {chamber, 5},
          {chamber, 13}}},
        {"mineral wools in class A last year",
         [](SearchFilter& f) {
             // Type, class and date range apply together, narrowing the mineral wools of class A
             // to the single one measured in 2025.
             f.materialType = "Wełna mineralna", f.absorptionClass = "A";
             f.from = ColumnDateTime{2025, 1, 1}, f.to = ColumnDateTime{2025, 12, 31};
         },
         {{chamber, 1}}},
        {"text, kind and date",
         [](SearchFilter& f) {
             // Text combines with the other filters too: of the five "wełna" results, tube 11
             // drops out by kind and chamber 5 by date.
             f.text = "wełna", f.kind = chamber, f.from = ColumnDateTime{2025, 1, 1};
         },
         {{chamber, 3}, {chamber, 2}, {chamber, 1}}},
        {"a class asked of tube results",
         [](SearchFilter& f) { f.kind = tube, f.absorptionClass = "A"; },
         {}},
    };
    // A new filter for each case keeps fields set by earlier cases from leaking. Every case uses
    // Date with true, which sorts newest first, just as true puts αw 1.00 first in the next test.
    for (const Case& c : cases) {
        SearchFilter filter;
        c.set(filter);
        EXPECT_EQ(found(filter, SortOrder{SortColumn::Date, true}), c.expected) << c.name;
    }
}

TEST_F(ResultsSearch, OrdersKeepMissingValuesLast) {
    // An empty filter matches all 14 seeded results, and true sorts descending, so the highest αw,
    // 1.00, leads.
    const std::vector<ResultRow> byAlphaW = all({}, SortOrder{SortColumn::AlphaW, true});
    ASSERT_EQ(byAlphaW.size(), 14u);
    EXPECT_EQ(byAlphaW.front().alphaW->text, "1.00");
    // Ten results carry an αw. The four after them are the tube results, which have none, so
    // missing values sort after every present one.
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_TRUE(byAlphaW[i].alphaW) << i;
    for (std::size_t i = 10; i < 14; ++i)
        EXPECT_EQ(byAlphaW[i].kind, tube) << i;
    // Ascending runs from 0.40 to 1.00 at index 9 and still ends on a row without αw, so missing
    // values stay last in both directions instead of flipping to the front.
    const std::vector<ResultRow> ascending = all({}, SortOrder{SortColumn::AlphaW, false});
    EXPECT_EQ(ascending.front().alphaW->text, "0.40");
    EXPECT_EQ(ascending[9].alphaW->text, "1.00");
    EXPECT_FALSE(ascending.back().alphaW);

    // The measurement without a date comes last both ways.
    for (const bool descending : {true, false}) {
        // The undated row is the material with neither producer nor client that the row test reads
        // below.
        const std::vector<ResultRow> byDate = all({}, SortOrder{SortColumn::Date, descending});
        EXPECT_FALSE(byDate.back().measured) << descending;
        EXPECT_EQ(byDate.back().material, "Pianka akustyczna 30 mm");
    }
    // Names in the Polish alphabet: "Pianka" before "Płyta", capitals folded.
    std::vector<std::string> materials;
    // Several rows share a material, so only changes of name are kept: 14 rows give the 11 names
    // below.
    for (const ResultRow& row : all({}, SortOrder{SortColumn::Material, false}))
        if (materials.empty() || materials.back() != row.material)
            materials.push_back(row.material);
    // "WEŁNA SZKLANA" after "Wełna mineralna" shows the capitals folded: compared by byte value,
    // 'E' precedes 'e' and would put it first.
    EXPECT_EQ(materials,
              (std::vector<std::string>{
                  "Filc poliestrowy 20 mm", "Fotel kinowy Lumen K-12", "Pianka akustyczna 30 mm",
                  "Pianka melaminowa 50 mm", "Pianka poliuretanowa 25 mm", "Płyta akustyczna perforowana",
                  "Tkanina dekoracyjna na ramie", "Ustrój rezonansowy szczelinowy", "Wełna mineralna 100 mm",
                  "Wełna mineralna 50 mm", "WEŁNA SZKLANA 40 mm"}));
}

TEST_F(ResultsSearch, PagesFollowOneAnotherWithoutRepeatingOrSkipping) {
    // Client, class, size and kind leave many rows tied. Pages join up only if ties break the same
    // way on every query.
    for (const SortOrder order : {SortOrder{SortColumn::Date, true}, SortOrder{SortColumn::Client, false},
                                  SortOrder{SortColumn::Class, true}, SortOrder{SortColumn::Size, false},
                                  SortOrder{SortColumn::Kind, true}}) {
        const SearchPlan plan = search.plan({}, order);
        const std::vector<ResultRow> whole = search.page(plan, 0, 100);
        std::vector<ResultRow> paged;
        // Pages of 3 start at offsets 0, 3, … 18. With 14 rows they hold 3, 3, 3, 3 and 2 rows,
        // and the last two pages are empty, so asking past the end must return nothing.
        for (std::size_t offset = 0; offset < 20; offset += 3)
            for (ResultRow& row : search.page(plan, offset, 3))
                paged.push_back(std::move(row));
        // Comparing whole rows, not keys, also shows that small pages return the same fields as
        // the one large page.
        EXPECT_EQ(paged, whole) << static_cast<int>(order.column);
        EXPECT_EQ(whole.size(), 14u);
    }
    // "wełna" finds five results, as in the first test. Offset 4 leaves the last one, offset 5
    // leaves none, and the count splits them into four chamber and one tube result.
    const SearchPlan plan = search.plan(text("wełna"), {SortColumn::Relevance, true});
    EXPECT_EQ(search.page(plan, 4, 10).size(), 1u);
    EXPECT_TRUE(search.page(plan, 5, 10).empty());
    EXPECT_EQ(search.count(plan).chamber, 4u);
    EXPECT_EQ(search.count(plan).tube, 1u);
}

TEST_F(ResultsSearch, ARowCarriesWhatWasFiledAndNoValueWhereNothingWas) {
    // The only result named "Filc" is a tube result, and tube rows carry no αw or sample area.
    SearchFilter filter = text("Filc");
    const std::vector<ResultRow> felt = all(filter);
    ASSERT_EQ(felt.size(), 1u);
    const ResultRow& row = felt.front();
    EXPECT_EQ(row.kind, tube);
    EXPECT_EQ(row.material, "Filc poliestrowy 20 mm");
    EXPECT_EQ(row.producer, "Żywiec Pianki Sp. j.");
    EXPECT_EQ(row.client, "Izolbud Sp. z o.o.");
    EXPECT_EQ(row.materialType, "Pianka");
    EXPECT_EQ(row.measured, (ColumnDateTime{2025, 5, 14}));
    EXPECT_EQ(row.thickness, "20");
    EXPECT_FALSE(row.alphaW);
    EXPECT_FALSE(row.sampleArea);
    // Bands 0 to 12 hold the server's two-decimal text, and bands 13 to 17 are empty optionals
    // rather than zeros.
    EXPECT_EQ(row.bands[0]->text, "0.02");
    EXPECT_EQ(row.bands[12]->text, "0.67");
    for (std::size_t band = 13; band < 18; ++band)
        EXPECT_FALSE(row.bands[band]) << band;
    for (const auto& octave : row.octaves)
        EXPECT_FALSE(octave);

    // A chamber result with every rating filled: shape indicators, class, DLα with its category,
    // area and octaves.
    const std::vector<ResultRow> screen = all(text("Ustrój"));
    ASSERT_EQ(screen.size(), 1u);
    EXPECT_EQ(screen.front().alphaW->text, "0.40");
    EXPECT_EQ(screen.front().shapeIndicators, "L");
    EXPECT_EQ(screen.front().absorptionClass, "D");
    EXPECT_EQ(screen.front().dlAlpha->text, "3");
    EXPECT_EQ(screen.front().dlAlphaCategory, "A1");
    EXPECT_EQ(screen.front().sampleArea->text, "10.8");
    EXPECT_EQ(screen.front().octaves[0]->text, "0.70");

    const std::vector<ResultRow> seats = all(text("Fotel"));
    ASSERT_EQ(seats.size(), 2u);
    // The two seat rows differ in seatsOccupied, and the order between them is not checked.
    EXPECT_NE(seats[0].seatsOccupied, seats[1].seatsOccupied);

    // Producer, client and date each come back as an empty optional, not as an empty text.
    const std::vector<ResultRow> anonymous = all(text("akustyczna 30"));
    ASSERT_EQ(anonymous.size(), 1u);
    EXPECT_FALSE(anonymous.front().producer);
    EXPECT_FALSE(anonymous.front().client);
    EXPECT_FALSE(anonymous.front().measured);
}

TEST_F(ResultsSearch, AMaterialTypeTheDatabaseDoesNotKnowIsNamedWithTheKnownOnes) {
    SearchFilter filter;
    // The type is checked against the database's types when the plan is built, before anything is
    // counted or paged.
    filter.materialType = "Beton";
    try {
        search.plan(filter, defaultOrder(filter));
        FAIL() << "an unknown type was accepted";
    } catch (const FilterError& error) {
        // The message quotes the unknown type and lists the known ones in collation order, the
        // same six that materialTypes returns.
        EXPECT_THAT(error.what(), HasSubstr("w bazie danych nie ma typu materiału \"Beton\""));
        EXPECT_THAT(error.what(),
                    HasSubstr("Fotel, Pianka, Płyta, Tkanina, Ustrój akustyczny, Wełna mineralna"));
    }
    EXPECT_EQ(search.materialTypes().size(), 6u);
}

TEST_F(ResultsSearch, AStatementTheServerRefusesSaysWhy) {
    // The column is dropped through the helper rather than the search's connection. The plan below
    // still builds, and only the statement run by count fails.
    database.helper().prepare("ALTER TABLE wyniki_poglosowa_alpha DROP COLUMN alpha_w")->execute({});
    SearchFilter filter;
    filter.alphaWMin = 0.5;
    const SearchPlan plan = search.plan(filter, defaultOrder(filter));
    try {
        search.count(plan);
        FAIL() << "the count succeeded";
    } catch (const DatabaseError& error) {
        // The message carries the server's complaint about the missing column.
        EXPECT_THAT(error.what(), HasSubstr("alpha_w"));
        EXPECT_THAT(error.what(), HasSubstr("Baza danych nie przyjęła polecenia"));
    }
}

// Uses its own PrivateServer, seeded from the same script, so the server can be stopped and
// started.
TEST(ResultsSearchServer, ARestartedServerIsReachedAgainAndAStoppedOneNamedWithoutItsPassword) {
    testing::PrivateServer server;
    Connection connection(server.settings());
    test::runSqlScript(connection,
                       test::readWhole(std::filesystem::path(SONAVEL_FIXTURES_DIR) / "results/seed.sql"));
    ResultSearch search(connection);
    const SearchPlan plan = search.plan({}, {SortColumn::Date, true});
    EXPECT_EQ(search.count(plan).total(), 14u);

    // After a restart, the same connection and plan reach the server again without being rebuilt.
    server.stop();
    server.start();
    EXPECT_EQ(search.count(plan).total(), 14u);
    EXPECT_EQ(search.page(plan, 0, 3).size(), 3u);

    // While the server is stopped, count throws a DatabaseError that carries the reconnect failure
    // and shows the server with *** in place of its password.
    server.stop();
    try {
        search.count(plan);
        FAIL() << "a stopped server answered";
    } catch (const DatabaseError& error) {
        EXPECT_THAT(error.what(), HasSubstr("ponowne połączenie nie powiodło się"));
        EXPECT_THAT(error.what(), HasSubstr(":***@"));
        EXPECT_THAT(error.what(), Not(HasSubstr(server.settings().password)));
    }
    // A failed reconnect does not leave the connection unusable: once the server is back, counting
    // works again.
    server.start();
    EXPECT_EQ(search.count(plan).total(), 14u);
}

} // namespace
} // namespace sonavel::results
