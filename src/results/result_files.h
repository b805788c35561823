#pragma once

#include "results/result_row.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sonavel::results {

// The results as CSV: a header line, then one line per result with its bands as columns ("100_t" to
// "5000_t", then the octaves "125_o" to "4000_o"); UTF-8, commas between fields, decimal points, a
// missing value as an empty field, texts quoted when they hold a comma, a quote or a line break.
std::string resultsCsv(const std::vector<ResultRow>& rows);
// The same in parts, for results read page by page: the header line and one result's line.
std::string resultsCsvHeader();
std::string resultCsvLine(const ResultRow& row);

// Writes resultsCsv to the file whole (a temporary file renamed into place); throws FileError.
void writeResultsCsv(const std::filesystem::path& file, const std::vector<ResultRow>& rows);

// One result as one line of JSON (without the line end): the fields of the CSV, then "bands" and
// "octaves" as objects keyed by frequency; null where the database holds NULL.
std::string resultJson(const ResultRow& row);

} // namespace sonavel::results
