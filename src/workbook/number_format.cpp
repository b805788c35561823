/*
 * Decides whether a number format shows a date, either from a custom code or from a built-in id.
 * Custom codes pass through two filters, one dropping literal text and punctuation, one dropping
 * bracketed groups, before their letters are counted. Built-in ids are matched against fixed
 * ranges kept separately for each format.
 */
#include "workbook/number_format.h"

#include <array>
#include <string>

namespace sonavel {

bool isDateFormatCode(std::string_view code) {
    enum class State { Plain, Quoted, Skip };
    std::string kept;
    State state = State::Plain;
    for (char c : code) {
        switch (state) {
        // Characters in "$-+/(): " are dropped here, so "[$-409]d/m/yyyy" keeps "[409]dmyyyy".
        case State::Plain:
            if (c == '"')
                state = State::Quoted;
            else if (c == '\\' || c == '_' || c == '*')
                state = State::Skip;
            else if (std::string_view("$-+/(): ").find(c) == std::string_view::npos)
                kept.push_back(c);
            break;
        case State::Quoted:
            if (c == '"')
                state = State::Plain;
            break;
        case State::Skip:
            state = State::Plain;
            break;
        }
    }
    std::string stripped;
    bool inBracket = false;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const char c = kept[i];
        // A '[' opens a group only when a ']' follows it; an unmatched one is kept as plain text.
        // The example above becomes "dmyyyy".
        if (!inBracket && c == '[' && kept.find(']', i + 1) != std::string::npos)
            inBracket = true;
        else if (inBracket && c == ']')
            inBracket = false;
        else if (!inBracket)
            stripped.push_back(c);
    }
    static constexpr std::array<std::string_view, 6> numberOnly = {"0.00E+00", "##0.0E+0", "General",
                                                                   "GENERAL",  "general",  "@"};
    for (auto known : numberOnly)
        if (stripped == known)
            return false;
    int dateCount = 0;
    int numberCount = 0;
    for (char c : stripped) {
        if (std::string_view("ymdhsYMDHS").find(c) != std::string_view::npos)
            ++dateCount;
        else if (c == '0' || c == '#' || c == '?')
            ++numberCount;
    }
    // Ties go to numbers, so a code with neither kind, say "@@", is no date; "#,##0.00" has six
    // placeholders and no date letters.
    return dateCount > numberCount;
}

bool isBuiltinDateFormatXls(int id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58) || (id >= 71 && id <= 81);
}

bool isBuiltinDateFormatXlsx(int id) {
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
}

} // namespace sonavel
