#pragma once

#include <string>
#include <vector>

namespace sonavel {

// `sonavel --find [options] [TEXT]`, the command-line search of the results database for scripts: one
// JSON object per matching result on standard output, best match first; what a person should know
// (the number of matches, notes, errors) on standard error. Returns the exit status: 0, also without a
// match; 1 when the database or writing a file failed; 2 for wrong arguments. `arguments` follow
// "--find".
int runFindCommand(const std::vector<std::string>& arguments);

} // namespace sonavel
