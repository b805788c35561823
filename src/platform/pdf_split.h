#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sonavel {

// What a PDF says of itself in its document information; texts in UTF-8.
struct PdfInfo {
    std::string title;
    std::string subject;
    std::string keywords;
    std::string author = {};   // empty: the source's
    std::string language = {}; // "pl-PL"; empty: the source's
};

// One part of a PDF to be written as a document of its own: pages firstPage..lastPage (from 1).
struct PdfPart {
    int firstPage = 1;
    int lastPage = 1;
    std::filesystem::path path;
    PdfInfo info;
};

// Writes each part of `source` into its own file with the part's own title, subject, keywords, author
// and language (or the source's author and language), the source's creator and dates, and those of the
// source's bookmarks that lead into the part's pages. Throws FileError naming the file when the source cannot
// be read, a part lies outside its pages or a part cannot be written.
void splitPdf(const std::filesystem::path& source, const std::vector<PdfPart>& parts);

// The text of a PDF string written in the PDF's literal syntax without its parentheses ("\376\377..."
// for UTF-16, escapes included), as TeX writes document information; nothing when it is no such string.
std::string pdfLiteralText(std::string_view literal);

} // namespace sonavel
