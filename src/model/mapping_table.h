#pragma once

#include <map>
#include <string>

namespace sonavel {

// Ties one workbook cell to one TeX macro and holds the current text of that value.
struct MappingEntry {
    std::string sheet; // empty: never read from a workbook
    int row = 0;       // zero-based: 0 is the spreadsheet's row 1
    int column = 0;    // zero-based: 0 is column A
    std::string macro; // empty: never written to a definition file
    std::string value; // the default until a loader or the kind's code replaces it

    bool operator==(const MappingEntry&) const = default;
};

// Keyed by the entry's key; nothing depends on the order of the entries.
using MappingTable = std::map<std::string, MappingEntry>;

// The entries of a kind whose values its reports print or its database step files as numbers, by
// key, each with the words that name it to the operator ("Wilgotność").
using NumberEntries = std::map<std::string, std::string>;

} // namespace sonavel
