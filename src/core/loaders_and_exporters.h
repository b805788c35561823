#pragma once

#include "model/mapping_table.h"
#include "workbook/workbook.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace sonavel {

// Fills the table's values from the workbook in place. A missing sheet throws; a cell outside the
// sheet's used area keeps the entry's value and prints two log lines.
void loadXlsData(const Workbook& book, MappingTable& table, bool replace_new_line = true);

// Replaces every definition line of a macro named in `values` by "\def \macro{value}", the value
// verbatim. One pass over the text, so an inserted value is never scanned again.
std::string replaceDefinitions(std::string_view text, const std::map<std::string, std::string>& values);

// Writes the template with the definition lines of every entry that has a macro replaced.
void saveDictToFile(const std::filesystem::path& inputFile, const std::filesystem::path& outputFile,
                    const MappingTable& table);

} // namespace sonavel
