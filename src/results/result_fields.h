#pragma once

#include "results/result_row.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sonavel::results {

// One value of a result as files carry it: missing, a text, a stored decimal, a key or a yes/no.
using FieldValue = std::variant<std::monostate, std::string, StoredDecimal, std::uint64_t, bool>;

// A column of the exported results other than the bands, named as the CSV header and the JSON key.
struct ResultField {
    std::string_view name;
    FieldValue (*value)(const ResultRow& row);
};

// Kind, keys, names, date, seats, ratings and sample size, in the order files give them.
const std::vector<ResultField>& resultFields();

// The bands' names in files: the database's column names ("100_t", "125_o") in CSV headers, the centre
// frequency ("100") as a key of the JSON objects "bands" and "octaves".
std::string bandFrequencyName(std::size_t band);
std::string octaveFrequencyName(std::size_t octave);

} // namespace sonavel::results
