#pragma once

#include "model/mapping_table.h"
#include "workbook/workbook.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace sonavel {

// Fills the table's values from the workbook in place. A missing sheet throws; a cell outside the
// sheet's used area keeps the entry's value and prints two log lines.
void loadXlsData(const Workbook& book, MappingTable& table, bool replace_new_line = true);

// Every value a stage reads from a workbook is printed or filed as read, so a cell that holds a
// formula error would reach the report or the database as the error's code ("42" for #N/A). This
// ends the stage instead, with a StageError naming the file, sheet, cell and entry: for every entry of
// `table` read from `book` whose cell holds a formula error, and for an entry of `numbers` whose cell
// holds anything but a number or a decimal text ("10,8"): a text, a date or a boolean. An empty cell
// prints and files nothing and passes. Entries in `unused` (values this job neither prints nor files)
// and cells outside the used area (they keep their defaults) are not looked at.
void checkMappedCells(const Workbook& book, const MappingTable& table, const NumberEntries& numbers,
                      const std::set<std::string>& unused = {});

// Replaces every definition line of a macro named in `values` by "\def \macro{value}", the value
// verbatim. One pass over the text, so an inserted value is never scanned again.
std::string replaceDefinitions(std::string_view text, const std::map<std::string, std::string>& values);

// Writes the template with the definition lines of every entry that has a macro replaced.
void saveDictToFile(const std::filesystem::path& inputFile, const std::filesystem::path& outputFile,
                    const MappingTable& table);

} // namespace sonavel
