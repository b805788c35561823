#pragma once

#include "results/name_matching.h"
#include "results/result_row.h"
#include "results/result_schema.h"
#include "results/search_filter.h"
#include "results/search_sql.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sonavel {
class Connection;
}

namespace sonavel::results {

// A search, ready to count and read its results page by page: its filter, its order and what its text
// matched among the names.
struct SearchPlan {
    SearchFilter filter;
    SortOrder order;
    NameMatches names;
    // What the person searching should know about the matches ("only the 2000 most similar names").
    std::vector<std::string> notes;
};

struct ResultCount {
    std::size_t chamber = 0;
    std::size_t tube = 0;

    std::size_t total() const { return chamber + tube; }
};

// Searches the results database over a connection, reading only. The connection reconnects once when
// the server dropped it (see Connection::select); errors are DatabaseError.
class ResultSearch {
public:
    // Reads where the results lie from the database's catalogue.
    explicit ResultSearch(Connection& connection);

    // Checks the filter (FilterError, also for a material type the database does not know) and looks up
    // the names its text matches.
    SearchPlan plan(const SearchFilter& filter, SortOrder order);
    ResultCount count(const SearchPlan& plan);
    // The results from `offset` on, at most `limit`, in the plan's order.
    std::vector<ResultRow> page(const SearchPlan& plan, std::size_t offset, std::size_t limit);
    // The names of the material types, for choosing one.
    std::vector<std::string> materialTypes();

private:
    NameMatches matchNames(const std::string& text, std::vector<std::string>& notes);
    // The keys of the materials the text found, or none when there are too many to pass as parameters.
    std::optional<std::vector<std::uint64_t>> materialHits(const NameMatches& names);
    void checkMaterialType(const std::string& name);
    // Every distinct material name with its weights, read again only when a material was filed or removed
    // since the last search.
    const std::vector<std::pair<CollationKey, std::string>>& materialNames();

    Connection& connection_;
    ResultSchema schema_;
    std::string materialNamesStamp_;
    std::vector<std::pair<CollationKey, std::string>> materialNames_;
};

} // namespace sonavel::results
