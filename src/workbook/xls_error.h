#pragma once

#include <stdexcept>
#include <string>

namespace sonavel {

// What is wrong with a legacy workbook, in plain words and without the file's name; readXls adds
// the name when it turns this into a WorkbookError.
class XlsFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A structure that points outside the file, loops or ends early: the usual marks of a cut-off
// download or a damaged disk.
[[noreturn]] inline void throwCorrupt(const std::string& detail) {
    throw XlsFormatError("plik jest uszkodzony lub niekompletny (" + detail + ")");
}

} // namespace sonavel
