#pragma once

// Reads the PDFs the program made with the poppler tools.

#include "support/child_process.h"

#include <QProcessEnvironment>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace sonavel::e2e {

// The standard output of a tool run to its end; throws when the tool fails.
inline std::string toolOutput(const QString& program, const QStringList& arguments) {
    const test::Finished run =
        test::runProgram(program.toStdString(), arguments, QProcessEnvironment::systemEnvironment());
    if (run.exitCode != 0)
        throw std::runtime_error(program.toStdString() + " " + arguments.join(' ').toStdString() +
                                 " failed: " + run.err);
    return run.out;
}

// Whether pdfinfo reads the file as a whole PDF.
inline bool validPdf(const std::filesystem::path& pdf) {
    try {
        return toolOutput("pdfinfo", {QString::fromStdString(pdf.string())}).find("Pages:") !=
               std::string::npos;
    } catch (const std::runtime_error&) {
        return false;
    }
}

// The text of a PDF laid out as on the page (columns of a table stay on one line).
inline std::string pdfLayoutText(const std::filesystem::path& pdf) {
    return toolOutput("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
}

// The text of a PDF in reading order.
inline std::string pdfText(const std::filesystem::path& pdf) {
    return toolOutput("pdftotext", {QString::fromStdString(pdf.string()), "-"});
}

// The text of a PDF in reading order with every run of white space (line and page breaks included)
// made one blank, so that a check does not depend on where a line happens to break.
inline std::string pdfFlatText(const std::filesystem::path& pdf) {
    return std::regex_replace(pdfText(pdf), std::regex("\\s+"), " ");
}

// The names of the PDFs in the folder, sorted; none when the folder is not there.
inline std::vector<std::string> pdfsIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".pdf")
                names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace sonavel::e2e
