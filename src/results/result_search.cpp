/*
 * Answers searches of the laboratory's results over one connection. plan checks the filter and
 * matches its text against party and material names, and count and page run the statements built
 * from the plan it returns. Part of the matching happens here: the search text and every distinct
 * material name are turned into the collation's weights, so containment and similarity are judged
 * as the server compares them. The distinct material names are cached in the object and read again
 * only when the materials table's row count or highest key changes.
 */
#include "results/result_search.h"

#include "db/connection.h"
#include "db/database_error.h"
#include "db/similarity.h"
#include "results/name_matching.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <unordered_set>

namespace sonavel::results {
namespace {

// Shorter texts are looked for only where they stand in a name: among short words nearly all are alike.
constexpr std::size_t shortestSimilarText = 3;
// A text that stands in at most this share of the distinct material names finds few results.
constexpr std::size_t fewHitsShare = 20;
// The most materials a search with few hits looks up once and then reaches by key: each is a parameter
// of its statements.
constexpr std::size_t mostMaterialHits = 10000;
// The similar material names a search takes at most, the most similar first: each is a parameter of the
// search's statements.
constexpr std::size_t mostSimilarNames = 2000;

int hundredths(double ratio) {
    return static_cast<int>(ratio * 100 + 1e-9);
}

// A null or non-numeric score stays 0, because from_chars leaves its output untouched on failure.
int scoreOf(const std::optional<std::string>& text) {
    int score = 0;
    if (text)
        std::from_chars(text->data(), text->data() + text->size(), score);
    return score;
}

struct TextKey {
    CollationKey text;
    char32_t blank = 0;
};

// Gets the weights of the text and of a single blank under the column's character set and
// collation, so the client compares as the server does. It needs exactly one row with both values.
// When the blank's weight is empty, U' ' is used.
TextKey textKey(Connection& connection, const NameColumn& column, const std::string& text) {
    const Query query = textKeyQuery(column, text);
    const auto rows = connection.select(query.sql, query.parameters);
    if (rows.size() != 1 || !rows.front()[0] || !rows.front()[1])
        throw DatabaseError("Baza danych nie podała wag znaków tekstu wyszukiwania");
    const CollationKey blank = collationKey(*rows.front()[1]);
    return {collationKey(*rows.front()[0]), blank.empty() ? U' ' : blank.front()};
}

} // namespace

ResultSearch::ResultSearch(Connection& connection)
    : connection_(connection), schema_(readResultSchema(connection)) {}

// An empty text matches nothing and runs no query. Texts under three code points score only by the
// server's equal, word-start and containment cases.
NameMatches ResultSearch::matchNames(const std::string& text, std::vector<std::string>& notes) {
    NameMatches names;
    names.text = text;
    if (text.empty())
        return names;
    const bool similar = codePoints(text).size() >= shortestSimilarText;

    const TextKey partyKey = textKey(connection_, schema_.partyNames, text);
    const NameSimilarity partySimilarity(partyKey.text, partyKey.blank);
    const Query parties = partyNamesQuery(schema_, text);
    for (const TextRow& row : connection_.select(parties.sql, parties.parameters)) {
        // A party the server scored (400, 300 or 200) keeps that score. Only unscored parties are
        // compared by similarity, and zero scores are dropped.
        int score = scoreOf(row[1]);
        if (score == 0 && similar && row[2])
            score = hundredths(partySimilarity(collationKey(*row[2])));
        if (score > 0)
            names.parties[score].push_back(keyOfText(row[0]));
    }
    const TextKey materialKey = textKey(connection_, schema_.materialNames, text);
    const NameSimilarity materialSimilarity(materialKey.text, materialKey.blank);
    std::vector<std::pair<int, std::string>> ranked;
    std::size_t holding = 0;
    const auto& allNames = materialNames();
    for (const auto& [key, name] : allNames) {
        // A name that holds the text the server finds by itself, and ranks higher.
        if (std::u32string_view(key).find(materialKey.text) != std::u32string_view::npos) {
            // Names holding the text count toward the fewHits share but are never ranked as
            // similar.
            ++holding;
            continue;
        }
        if (!similar)
            continue;
        if (const int score = hundredths(materialSimilarity(key)); score > 0)
            ranked.emplace_back(score, name);
    }
    // Few hits means at most one in twenty distinct names holds the text: with 1000 names, 50
    // holding gives 1000 ≤ 1000, but 51 gives 1020. An empty table counts as few.
    names.fewHits = holding * fewHitsShare <= allNames.size();
    // Puts higher scores first. The stable sort keeps catalogue order among ties, which decides
    // which names survive the cut to 2000.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    if (ranked.size() > mostSimilarNames) {
        notes.push_back("tekst jest podobny do " + std::to_string(ranked.size()) +
                        " różnych nazw materiałów; wyniki obejmują " + std::to_string(mostSimilarNames) +
                        " najbardziej podobnych z nich");
        ranked.resize(mostSimilarNames);
    }
    for (auto& [score, name] : ranked)
        names.similarMaterials[score].push_back(std::move(name));
    // The key list may come back empty, which matches nothing, or absent when there are too many
    // keys.
    if (names.fewHits)
        names.materials = materialHits(names);
    return names;
}

std::optional<std::vector<std::uint64_t>> ResultSearch::materialHits(const NameMatches& names) {
    // Asks for one row over the limit, so 10001 rows show an overflow and matching stays by name.
    const Query query = materialHitsQuery(schema_, names, mostMaterialHits + 1);
    std::vector<std::uint64_t> keys;
    for (const TextRow& row : connection_.select(query.sql, query.parameters))
        keys.push_back(keyOfText(row[0]));
    if (keys.size() > mostMaterialHits)
        return std::nullopt;
    return keys;
}

const std::vector<std::pair<CollationKey, std::string>>& ResultSearch::materialNames() {
    // The stamp is the count and highest key, each followed by a slash, e.g. "1523/2048/". It
    // always holds a slash, so the initially empty stamp never matches and the first call reads
    // the names.
    const Query stampQuery = materialsStampQuery(schema_);
    const auto stampRows = connection_.select(stampQuery.sql, stampQuery.parameters);
    std::string stamp;
    for (const auto& value : stampRows.at(0))
        stamp += value.value_or("") + "/";
    if (stamp == materialNamesStamp_)
        return materialNames_;
    // Names the collation weighs alike are one name to the server's IN.
    std::unordered_set<CollationKey> seen;
    materialNames_.clear();
    const Query query = materialNamesQuery(schema_);
    for (const TextRow& row : connection_.select(query.sql, query.parameters)) {
        if (!row[0] || !row[1])
            continue;
        CollationKey key = collationKey(*row[1]);
        // The first name read for each weight is kept. Rows with a null name or weight are
        // skipped.
        if (seen.insert(key).second)
            materialNames_.emplace_back(std::move(key), *row[0]);
    }
    materialNamesStamp_ = stamp;
    return materialNames_;
}

SearchPlan ResultSearch::plan(const SearchFilter& filter, SortOrder order) {
    SearchPlan plan;
    plan.filter = checkedFilter(filter);
    plan.order = order;
    // Relevance needs a text to rank by. Without one, the newest measurements come first.
    if (order.column == SortColumn::Relevance && plan.filter.text.empty())
        plan.order = defaultOrder(plan.filter);
    if (plan.filter.materialType)
        checkMaterialType(*plan.filter.materialType);
    plan.names = matchNames(plan.filter.text, plan.notes);
    return plan;
}

ResultCount ResultSearch::count(const SearchPlan& plan) {
    const Query query = countQuery(schema_, plan.filter, plan.names);
    const auto rows = connection_.select(query.sql, query.parameters);
    // One row holds the chamber count, then the tube count. A kind the filter excludes counts 0.
    if (rows.size() != 1 || rows.front().size() != 2)
        throw DatabaseError("Baza danych nie policzyła wyników wyszukiwania");
    return {static_cast<std::size_t>(keyOfText(rows.front()[0])),
            static_cast<std::size_t>(keyOfText(rows.front()[1]))};
}

std::vector<ResultRow> ResultSearch::page(const SearchPlan& plan, std::size_t offset, std::size_t limit) {
    if (limit == 0)
        return {};
    const Query query = pageQuery(schema_, plan.filter, plan.names, plan.order, offset, limit);
    const auto keys = connection_.select(query.sql, query.parameters);
    // Grouping by kind gives one details statement per kind. order keeps the page's sequence for
    // reassembly.
    std::map<ResultKind, std::vector<std::uint64_t>> byKind;
    std::vector<std::pair<ResultKind, std::uint64_t>> order;
    for (const TextRow& row : keys) {
        const auto kind = kindOfWord(row[0].value_or(""));
        if (!kind)
            throw DatabaseError("Baza danych zwróciła nieznany rodzaj wyniku");
        const std::uint64_t key = keyOfText(row[1]);
        byKind[*kind].push_back(key);
        order.emplace_back(*kind, key);
    }
    std::map<std::pair<ResultKind, std::uint64_t>, ResultRow> rows;
    for (const auto& [kind, kindKeys] : byKind) {
        const Query details = detailsQuery(schema_, kind, kindKeys);
        for (const TextRow& row : connection_.select(details.sql, details.parameters)) {
            ResultRow result = readResultRow(kind, row);
            const std::pair key{kind, result.resultId};
            rows.emplace(key, std::move(result));
        }
    }
    std::vector<ResultRow> page;
    page.reserve(order.size());
    // A key with no details row, such as a result removed between the statements, is left out, so
    // a page can be shorter than its keys.
    for (const auto& key : order)
        if (auto found = rows.find(key); found != rows.end())
            page.push_back(std::move(found->second));
    return page;
}

void ResultSearch::checkMaterialType(const std::string& name) {
    const Query query = materialTypeCountQuery(schema_, name);
    const auto rows = connection_.select(query.sql, query.parameters);
    // A count above zero means the type exists. Otherwise the error lists the known types, sorted
    // by name.
    if (!rows.empty() && keyOfText(rows.front()[0]) > 0)
        return;
    std::string known;
    for (const std::string& type : materialTypes())
        known += (known.empty() ? "" : ", ") + type;
    throw FilterError("w bazie danych nie ma typu materiału \"" + name + "\"; typy to: " + known);
}

std::vector<std::string> ResultSearch::materialTypes() {
    const Query query = materialTypesQuery(schema_);
    std::vector<std::string> types;
    for (const TextRow& row : connection_.select(query.sql, query.parameters))
        if (row[0])
            types.push_back(*row[0]);
    return types;
}

} // namespace sonavel::results
