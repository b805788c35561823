#pragma once

// Reads the PDFs the program made with the poppler tools.

#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>
#include <vector>

namespace sonavel::e2e {

// The standard output of a tool run to its end; throws when the tool fails.
std::string toolOutput(const QString& program, const QStringList& arguments);

// Whether pdfinfo reads the file as a whole PDF.
bool validPdf(const std::filesystem::path& pdf);

// The text of a PDF laid out as on the page (columns of a table stay on one line).
std::string pdfLayoutText(const std::filesystem::path& pdf);

// The text of a PDF in reading order.
std::string pdfText(const std::filesystem::path& pdf);

// The text of a PDF in reading order with every run of white space (line and page breaks included)
// made one blank, so that a check does not depend on where a line happens to break.
std::string pdfFlatText(const std::filesystem::path& pdf);

// The words of a PDF that lie nearer one of the paper's edges than `millimetres` (or beyond it), each as
// "page N: word".
std::vector<std::string> wordsNearTheEdges(const std::filesystem::path& pdf, double millimetres);

// The text lines of a PDF (in reading order) that end with a one-letter word (a, i, o, u, w, z or a
// capital of them), which Polish typography never leaves at a line's end.
std::vector<std::string> linesEndingWithOneLetterWord(const std::filesystem::path& pdf);

// The names of the PDFs in the folder, sorted; none when the folder is not there.
std::vector<std::string> pdfsIn(const std::filesystem::path& folder);

} // namespace sonavel::e2e
