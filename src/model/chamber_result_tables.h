#pragma once

#include <map>
#include <string>
#include <vector>

namespace sonavel {

// One result table of the chamber kind: rows of texts formatted from workbook numbers.
using ResultRow = std::vector<std::string>;
using ResultTable = std::vector<ResultRow>;

// The chamber kind's result tables, keyed "alpha_w", "alpha", "alpha_ludzie", "a" and "a_ludzie";
// which keys are present depends on the report flags.
using ReverbResults = std::map<std::string, ResultTable>;

} // namespace sonavel
