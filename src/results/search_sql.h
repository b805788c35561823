#pragma once

#include "db/connection.h"
#include "db/value.h"
#include "results/result_schema.h"
#include "results/search_filter.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sonavel::results {

// An SQL text with its parameters: every value a person typed is a parameter, never part of the text.
struct Query {
    std::string sql;
    std::vector<Value> parameters;
};

// How well a name matches a searched text, in hundredths: the server's collation finds the name equal
// to the text, a word of it starting with the text, or the text inside it; a similar name scores its
// similarity ratio (75 to 100).
inline constexpr int scoreEqual = 400;
inline constexpr int scoreWordStart = 300;
inline constexpr int scoreContains = 200;

// What a text matched among names before the results are searched: producers and clients (rows of
// zleceniodawcy) by score, and the material names that are similar to the text without containing it
// (those that contain it the server finds itself).
struct NameMatches {
    std::string text;
    std::map<int, std::vector<std::uint64_t>, std::greater<>> parties;
    std::map<int, std::vector<std::string>, std::greater<>> similarMaterials;
    // Whether the text stands in few of the material names, so that the results it finds are few and a
    // search reads them first, before any filter.
    bool fewHits = false;
    // The keys of the materials the text found, looked up once for a search whose hits are few: its
    // statements then reach them by key instead of comparing every material's name again.
    std::optional<std::vector<std::uint64_t>> materials;
};

// The weights of a text and of a blank under a name column's collation.
Query textKeyQuery(const NameColumn& column, const std::string& text);
// Every producer and client: key, score of its name by the server's comparisons (0 when none holds)
// and the name's weights.
Query partyNamesQuery(const ResultSchema& schema, const std::string& text);
// Every material's name and its weights.
Query materialNamesQuery(const ResultSchema& schema);
// The keys of the materials whose name holds the text or is one of the similar names, or whose producer
// matches; at most `limit`.
Query materialHitsQuery(const ResultSchema& schema, const NameMatches& names, std::size_t limit);
// One row: how many materials there are and their highest key, which change when a material is filed.
Query materialsStampQuery(const ResultSchema& schema);

// One row: the number of chamber results and of tube results that match.
Query countQuery(const ResultSchema& schema, const SearchFilter& filter, const NameMatches& names);
// The kind ("chamber" or "tube") and key of the matching results from `offset` on, at most `limit`, in
// the order asked for; ties go to the newer measurement, then by kind and key.
Query pageQuery(const ResultSchema& schema, const SearchFilter& filter, const NameMatches& names,
                SortOrder order, std::size_t offset, std::size_t limit);
// The material types' names in the collation's order.
Query materialTypesQuery(const ResultSchema& schema);
// One row: how many material types have this name, as the collation compares names.
Query materialTypeCountQuery(const ResultSchema& schema, const std::string& name);

// Everything the browser shows of the results of one kind with these keys, in no particular order.
Query detailsQuery(const ResultSchema& schema, ResultKind kind, const std::vector<std::uint64_t>& keys);
// A row's key as the server writes it; throws DatabaseError for anything else.
std::uint64_t keyOfText(const std::optional<std::string>& text);
// One row of detailsQuery.
ResultRow readResultRow(ResultKind kind, const TextRow& row);

// The column name of a band: "100_t"; of an octave: "125_o".
std::string thirdOctaveColumn(std::size_t band);
std::string octaveColumn(std::size_t octave);

} // namespace sonavel::results
