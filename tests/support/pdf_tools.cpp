#include "support/pdf_tools.h"

#include "support/child_process.h"

#include <QProcessEnvironment>
#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace sonavel::e2e {

std::string toolOutput(const QString& program, const QStringList& arguments) {
    const test::Finished run =
        test::runProgram(program.toStdString(), arguments, QProcessEnvironment::systemEnvironment());
    if (run.exitCode != 0)
        throw std::runtime_error(program.toStdString() + " " + arguments.join(' ').toStdString() +
                                 " failed: " + run.err);
    return run.out;
}

bool validPdf(const std::filesystem::path& pdf) {
    try {
        return toolOutput("pdfinfo", {QString::fromStdString(pdf.string())}).find("Pages:") !=
               std::string::npos;
    } catch (const std::runtime_error&) {
        return false;
    }
}

std::string pdfLayoutText(const std::filesystem::path& pdf) {
    return toolOutput("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
}

std::string pdfText(const std::filesystem::path& pdf) {
    return toolOutput("pdftotext", {QString::fromStdString(pdf.string()), "-"});
}

std::string pdfFlatText(const std::filesystem::path& pdf) {
    std::string flat;
    bool blank = false;
    for (const char c : pdfText(pdf)) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            blank = true;
            continue;
        }
        if (blank)
            flat += ' ';
        blank = false;
        flat += c;
    }
    return blank ? flat + ' ' : flat;
}

std::vector<std::string> pdfsIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".pdf")
                names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace sonavel::e2e
