#pragma once

#include "results/search_filter.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sonavel::results {

// What `sonavel --find` was asked: the search, how many results to print, and the files to write.
struct FindArguments {
    SearchFilter filter;
    std::optional<std::size_t> limit;
    std::optional<std::filesystem::path> csv;
    std::optional<std::filesystem::path> sheet;
    bool english = false; // the sheet's language
};

// The arguments after "--find": options (also as "--option=value") and the searched text, whose words
// may stand apart; "--" ends the options. Throws FilterError naming the argument that is wrong.
FindArguments parseFindArguments(const std::vector<std::string>& arguments);

// How the command is called, for a person who called it wrongly.
std::string findUsage();

} // namespace sonavel::results
