#pragma once

#include "db/value.h"
#include "platform/stage_end.h"
#include "results/result_row.h"

#include <optional>
#include <string>
#include <vector>

namespace sonavel::results {

// Seating measured with people in the seats, without them, or either. Tube results have no people.
enum class SeatFilter { Any, Occupied, NotOccupied };

// What the laboratory asks of its results. An empty text and unset filters ask for every result.
struct SearchFilter {
    std::string text; // in the material's name, its producer's or the client's
    std::optional<ResultKind> kind;
    std::optional<std::string> absorptionClass; // "A" to "E"; only chamber results are rated
    std::optional<double> alphaWMin;
    std::optional<double> alphaWMax;
    std::optional<ColumnDateTime> from; // measured on this day or later
    std::optional<ColumnDateTime> to;   // measured on this day or earlier
    std::optional<std::string> materialType;
    SeatFilter seats = SeatFilter::Any;

    bool operator==(const SearchFilter&) const = default;
};

// A filter that asks something impossible, with a message for the operator.
class FilterError : public StageError {
public:
    using StageError::StageError;
};

// The absorption classes of ISO 11654 a result can be filtered by: "A" to "E".
std::vector<std::string> absorptionClassNames();

// The filter with its text trimmed; throws FilterError for an unknown class, an αw bound outside 0 to
// 1, or a range that ends before it begins.
SearchFilter checkedFilter(SearchFilter filter);

enum class SortColumn { Relevance, Material, Producer, Client, Date, Kind, AlphaW, Class, DlAlpha, Size };

// Values missing from a result (no αw for a tube result, no date) come last in either direction.
struct SortOrder {
    SortColumn column = SortColumn::Date;
    bool descending = true;

    bool operator==(const SortOrder&) const = default;
};

// Best matches first when the filter has a text, the newest measurements first otherwise.
SortOrder defaultOrder(const SearchFilter& filter);

} // namespace sonavel::results
