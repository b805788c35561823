#pragma once

#include "helpers/mapping_table.h"
#include "platform/workbook/workbook.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace sonavel {

// The plain text of a double: the shortest digits that read back as the same value, positional
// for decimal exponents -4..15 (always with a digit after the point), scientific otherwise.
std::string shortestNumberText(double value);

// The text of a cell: text unchanged, numbers by shortestNumberText, booleans "1"/"0", errors as
// their BIFF8 code, dates as date text "%d.%m.%y" (throws WorkbookError for a serial without a date).
std::string cellText(const Cell& cell, DateSystem dateSystem);

// Line feeds become "\\", then % $ & { } get a backslash, in that order.
std::string texEscape(std::string_view text);

// The text in a form that prints it exactly as typed wherever a TeX file of the program holds it:
// "\sonavelLiteral{...}" (defined by the documents' sonavelBase.sty), in which letters, digits, UTF-8
// letters, single blanks and ".,-:;/()+*!?@'" stand for themselves and every other byte is "=" and
// two hex digits. No character of it means anything to TeX, so a "\input{...}", unbalanced braces or
// a "%" in a sample name cannot change the document. Used for operators' texts that were never
// escaped (sample names, thicknesses, photo paths, file names); workbook texts keep texEscape.
std::string texLiteral(std::string_view text);

// Fills the table's values from the workbook in place. A missing sheet throws; a cell outside the
// sheet's used area keeps the entry's value and prints two log lines.
void loadXlsData(const Workbook& book, MappingTable& table, bool replace_new_line = true);

// Replaces every definition line of a macro named in `values` by "\def \macro{value}", the value
// verbatim. One pass over the text, so an inserted value is never scanned again.
std::string replaceDefinitions(std::string_view text, const std::map<std::string, std::string>& values);

// Writes the template with the definition lines of every entry that has a macro replaced.
void saveDictToFile(const std::filesystem::path& inputFile, const std::filesystem::path& outputFile,
                    const MappingTable& table);

// Writes report_path + "reportCardConfig.tex" from "latex/reportCardConfigBase.tex" (every entry by
// its key) and typesets "reportCardFramePL.tex" once into the PDF named after `filename` (shortened
// by documentJobName when the name cannot be a file name). A card that fails does not stop the
// report; reportOutcome() records it (see typesetDocument). `title` is how the progress window and
// the error report name the card to the operator; empty, it is made from `filename` (reportCardTitle).
void generateReportCard(const std::string& filename, const MappingTable& report_card_config,
                        const std::string& report_path, const std::string& latex_files_path,
                        const std::string& title = "");

} // namespace sonavel
