// The statements of a search: every value a person typed is a parameter, never SQL text, and each
// filter reaches the kinds it concerns.
#include "results/search_sql.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace sonavel::results {
namespace {

// Chamber and tube tables share the same measurement and material column names. Material and party
// names use the Polish case-insensitive collation.
ResultSchema referenceSchema() {
    ResultSchema s;
    s.chamber = {"wyniki_poglosowa_alpha", "id"};
    s.tube = {"wyniki_impedancyjna_alpha", "id"};
    s.materials = {"materialy", "id"};
    s.measurements = {"pomiary", "id"};
    s.parties = {"zleceniodawcy", "id"};
    s.types = {"typ_materialu", "id"};
    s.classes = {"klasy_pochlaniania", "id"};
    s.screenClasses = {"klasy_ekranow", "id"};
    s.chamberMeasurement = s.tubeMeasurement = "pomiar_id";
    s.chamberMaterial = s.tubeMaterial = "material_id";
    s.chamberClass = "klasa_pochlaniania_id";
    s.chamberScreenClass = "klasa_ekranu_id";
    s.materialProducer = "producent_id";
    s.materialType = "typ_materialu_id";
    s.measurementClient = "zleceniodawca_id";
    s.materialNames = s.partyNames = {"utf8mb4", "utf8mb4_polish_ci"};
    return s;
}

// Counts every '?' in the statement, so a '?' from typed text inside a quoted literal would raise
// the count above the parameters.
std::size_t placeholders(const std::string& sql) {
    return static_cast<std::size_t>(std::count(sql.begin(), sql.end(), '?'));
}

bool holds(const std::string& sql, const std::string& part) {
    return sql.find(part) != std::string::npos;
}

TEST(SearchSql, TypedTextsAreParametersOnly) {
    // The hostile text holds a quote, a semicolon, a comment marker, a backtick and a '?'. Spliced
    // into SQL, it would show up as "DROP" or as an extra '?'.
    const std::string hostile = "x' OR 1=1; DROP TABLE materialy; -- `?";
    SearchFilter filter;
    filter.text = hostile;
    filter.absorptionClass = "A";
    filter.materialType = hostile;
    filter.from = ColumnDateTime{2025, 1, 1};
    filter.to = ColumnDateTime{2025, 12, 31};
    // Both name-match maps are filled, so the statements include the conditions built from matched
    // parties and similar materials.
    NameMatches names;
    names.text = hostile;
    names.parties[300] = {5, 9};
    names.similarMaterials[85] = {hostile + "1", hostile + "2"};
    // A copy marked fewHits with explicit material ids, which makes the queries take the branch
    // that uses those ids.
    NameMatches fewHits = names;
    fewHits.fewHits = true;
    fewHits.materials = std::vector<std::uint64_t>{3, 4};
    const ResultSchema schema = referenceSchema();
    // Every sort column is tried with each statement, both page offsets and both name-match
    // variants.
    for (const SortColumn sort :
         {SortColumn::Relevance, SortColumn::Date, SortColumn::Material, SortColumn::Size}) {
        for (const Query& query :
             {countQuery(schema, filter, names), pageQuery(schema, filter, names, {sort, true}, 200, 200),
              countQuery(schema, filter, fewHits), pageQuery(schema, filter, fewHits, {sort, true}, 0, 200),
              materialHitsQuery(schema, names, 10), partyNamesQuery(schema, hostile),
              textKeyQuery(schema.materialNames, hostile)}) {
            EXPECT_FALSE(holds(query.sql, "DROP")) << query.sql;
            // Every '?' is a placeholder: none stands in a quoted text of the statement.
            EXPECT_EQ(placeholders(query.sql), query.parameters.size()) << query.sql;
        }
    }
}

// Each filter must bring in only the tables of the kinds it concerns. A class, an αw or occupied
// seats drop the tube table, and a tube filter with a class leaves neither table.
TEST(SearchSql, FiltersOfChamberResultsLeaveTheTubeOut) {
    const ResultSchema schema = referenceSchema();
    struct Case {
        const char* name;
        SearchFilter filter;
        bool chamber;
        bool tube;
    };
    SearchFilter byClass;
    byClass.absorptionClass = "A";
    SearchFilter byAlpha;
    byAlpha.alphaWMin = 0.5;
    SearchFilter occupied;
    occupied.seats = SeatFilter::Occupied;
    SearchFilter empty;
    empty.seats = SeatFilter::NotOccupied;
    SearchFilter tubeOnly;
    tubeOnly.kind = ResultKind::Tube;
    SearchFilter none;
    none.kind = ResultKind::Tube;
    none.absorptionClass = "B";
    const Case cases[] = {
        {"every result", {}, true, true},
        {"class", byClass, true, false},
        {"αw", byAlpha, true, false},
        {"seats occupied", occupied, true, false},
        {"seats empty", empty, true, true},
        {"tube", tubeOnly, false, true},
        {"tube with a class", none, false, false},
    };
    for (const Case& c : cases) {
        const Query page = pageQuery(schema, c.filter, {}, {SortColumn::Date, true}, 0, 200);
        EXPECT_EQ(holds(page.sql, "`wyniki_poglosowa_alpha` r"), c.chamber) << c.name;
        EXPECT_EQ(holds(page.sql, "`wyniki_impedancyjna_alpha` r"), c.tube) << c.name;
        const Query count = countQuery(schema, c.filter, {});
        EXPECT_EQ(holds(count.sql, "`wyniki_poglosowa_alpha` r"), c.chamber) << c.name;
        EXPECT_EQ(holds(count.sql, "`wyniki_impedancyjna_alpha` r"), c.tube) << c.name;
    }
    // Seats without people: the chamber's rows of empty seats and every tube result.
    const Query page = pageQuery(schema, empty, {}, {SortColumn::Date, true}, 0, 200);
    // For empty seats the chamber side gets a parameterised condition on its column, and tube
    // results come in without one.
    EXPECT_TRUE(holds(page.sql, "r.`fotele_z_ludzmi` = ?"));
}

// With offset 400 and a page of 200, each kind is asked for 600 rows, the page's end. The merged
// order may take the whole page from one kind. The final LIMIT then takes 200 rows after skipping
// 400.
TEST(SearchSql, PagesAskEachKindForAsManyRowsAsThePageEndsAt) {
    const Query page = pageQuery(referenceSchema(), {}, {}, {SortColumn::AlphaW, false}, 400, 200);
    ASSERT_GE(page.parameters.size(), 4u);
    const auto& p = page.parameters;
    EXPECT_EQ(p[p.size() - 4], Value{std::int64_t{600}});
    EXPECT_EQ(p[p.size() - 3], Value{std::int64_t{600}});
    EXPECT_EQ(p[p.size() - 2], Value{std::int64_t{200}});
    EXPECT_EQ(p[p.size() - 1], Value{std::int64_t{400}});
    // Rows whose sort value is NULL go last. Kind and a descending id then settle ties, so a
    // page's rows come in a fixed order.
    EXPECT_TRUE(holds(page.sql, "ORDER BY s IS NULL, s, s2 IS NULL, s2, kind, id DESC LIMIT"));
}

// Index 0 is the lowest band, 17 the 5000 Hz third-octave, and 5 the 4000 Hz octave.
TEST(SearchSql, BandColumnsAreTheDatabasesNames) {
    EXPECT_EQ(thirdOctaveColumn(0), "100_t");
    EXPECT_EQ(thirdOctaveColumn(17), "5000_t");
    EXPECT_EQ(octaveColumn(0), "125_o");
    EXPECT_EQ(octaveColumn(5), "4000_o");
}

} // namespace
} // namespace sonavel::results
