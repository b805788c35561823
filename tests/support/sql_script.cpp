/*
 * Splits an SQL script into statements with a small scanner that tracks the open quote character,
 * then runs each statement in order through one connection.
 */
#include "support/sql_script.h"

#include <algorithm>

namespace sonavel::test {

std::vector<std::string> sqlStatements(std::string_view script) {
    std::vector<std::string> statements;
    std::string current;
    char quote = 0;
    for (std::size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        // Inside a quote each character is copied as it is. A backslash also takes the next
        // character along (not in backticks), so '\'' does not end the string.
        if (quote != 0) {
            current += c;
            if (c == '\\' && quote != '`' && i + 1 < script.size())
                current += script[++i];
            else if (c == quote)
                quote = 0;
        } else if (c == '-' && script.substr(i, 3) == "-- ") {
            // A "-- " comment is skipped up to its newline, which the loop's ++i then passes. The
            // newline is kept once so words on either side stay apart.
            i = std::min(script.find('\n', i), script.size());
            current += '\n';
        } else if (c == ';') {
            // Only statements with something besides white space are kept, so ";;" yields no empty
            // statement.
            if (current.find_first_not_of(" \t\r\n") != std::string::npos)
                statements.push_back(current);
            current.clear();
        } else {
            if (c == '\'' || c == '"' || c == '`')
                quote = c;
            current += c;
        }
    }
    // A last statement without a closing ';' is kept too.
    if (current.find_first_not_of(" \t\r\n") != std::string::npos)
        statements.push_back(current);
    return statements;
}

void runSqlScript(Connection& connection, std::string_view script) {
    for (const std::string& statement : sqlStatements(script))
        connection.prepare(statement)->execute({});
}

} // namespace sonavel::test
