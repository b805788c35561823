/*
 * Test helpers that read PDFs through the system's poppler tools, pdfinfo and pdftotext, run as
 * child processes by toolOutput. A non-zero exit becomes a runtime_error, which validPdf turns
 * into false. The text helpers return the tools' output as it is or with its whitespace flattened.
 * pdfWords parses the word boxes of pdftotext -bbox so that wordsNearTheEdges can find words
 * within a margin of any page edge, and linesEndingWithOneLetterWord scans the plain text line by
 * line.
 */
#include "support/pdf_tools.h"

#include "support/child_process.h"

#include <QProcessEnvironment>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

namespace sonavel::e2e {

std::string toolOutput(const QString& program, const QStringList& arguments) {
    const test::Finished run =
        test::runProgram(program.toStdString(), arguments, QProcessEnvironment::systemEnvironment());
    // The error names the command and carries the tool's standard error.
    if (run.exitCode != 0)
        throw std::runtime_error(program.toStdString() + " " + arguments.join(' ').toStdString() +
                                 " failed: " + run.err);
    return run.out;
}

bool validPdf(const std::filesystem::path& pdf) {
    try {
        // The PDF counts as valid when pdfinfo runs and reports a page count.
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

// Each run of whitespace, line and page breaks included, becomes a single space: "a\n\n b" gives
// "a b". A run at the start or at the end also leaves one space.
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

namespace {

// The number in attribute `name` of the tag that starts at `from`.
double attribute(const std::string& html, std::size_t from, const std::string& name) {
    const std::size_t at = html.find(name + "=\"", from) + name.size() + 2;
    double value = 0;
    std::from_chars(html.data() + at, html.data() + html.size(), value);
    return value;
}

std::string unescapedHtml(std::string text) {
    // "&amp;" comes last so that "&amp;lt;" decodes to "&lt;", not "<". Searching again from at +
    // 1 keeps a character just put in from being decoded a second time.
    for (const auto& [entity, character] : {std::pair<std::string, std::string>{"&lt;", "<"},
                                            {"&gt;", ">"},
                                            {"&quot;", "\""},
                                            {"&#39;", "'"},
                                            {"&amp;", "&"}})
        for (auto at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, entity.size(), character);
    return text;
}

// A word as pdftotext -bbox places it: its page (from 1) and its box in points from the top left corner,
// with the size of its page.
struct PageWord {
    int page = 0;
    std::string text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    double pageWidth = 0, pageHeight = 0;
};

std::vector<PageWord> pdfWords(const std::filesystem::path& pdf) {
    const std::string html = toolOutput("pdftotext", {"-bbox", QString::fromStdString(pdf.string()), "-"});
    std::vector<PageWord> words;
    int page = 0;
    double width = 0, height = 0;
    for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
        // The page count starts at 1 with the first page tag; every following word is placed on
        // that page with that page's size.
        if (html.compare(at, 6, "<page ") == 0) {
            ++page;
            width = attribute(html, at, "width");
            height = attribute(html, at, "height");
        }
        if (html.compare(at, 6, "<word ") != 0)
            continue;
        // The word's text lies between the end of its opening tag and "</word>", with its entities
        // decoded.
        const std::size_t textFrom = html.find('>', at) + 1;
        const std::size_t textTo = html.find("</word>", textFrom);
        words.push_back({page, unescapedHtml(html.substr(textFrom, textTo - textFrom)),
                         attribute(html, at, "xMin"), attribute(html, at, "yMin"),
                         attribute(html, at, "xMax"), attribute(html, at, "yMax"), width, height});
        // The scan goes on after the word's text, so tags are looked for only from there.
        at = textTo;
    }
    return words;
}

} // namespace

std::vector<std::string> wordsNearTheEdges(const std::filesystem::path& pdf, double millimetres) {
    // 72 points to the inch and 25.4 mm to the inch: 10 mm is about 28.35 points.
    const double margin = millimetres * 72.0 / 25.4;
    std::vector<std::string> found;
    for (const PageWord& word : pdfWords(pdf))
        if (word.yMin < margin || word.xMin < margin || word.xMax > word.pageWidth - margin ||
            word.yMax > word.pageHeight - margin)
            found.push_back("page " + std::to_string(word.page) + ": " + word.text);
    return found;
}

std::vector<std::string> linesEndingWithOneLetterWord(const std::filesystem::path& pdf) {
    static const std::vector<std::string> oneLetterWords = {"a", "i", "o", "u", "w", "z",
                                                            "A", "I", "O", "U", "W", "Z"};
    std::vector<std::string> found;
    std::string line;
    // The appended line end makes the last line be checked too; a page break also ends a line.
    for (const char c : pdfText(pdf) + "\n") {
        if (c != '\n' && c != '\f') {
            line += c;
            continue;
        }
        // The last word runs from the space before the last non-space character: "stoi w" gives
        // "w". On a line without spaces the whole trimmed line is the word, and a blank line gives
        // "".
        const auto end = line.find_last_not_of(' ');
        const auto start = end == std::string::npos ? end : line.find_last_of(' ', end);
        const std::string last = end == std::string::npos ? "" : line.substr(start + 1, end - start);
        // "Re z", "Im z": the real and imaginary part of the normalised impedance z, a symbol.
        const std::string before = start == std::string::npos ? "" : line.substr(0, start);
        const bool symbol = before.ends_with("Re") || before.ends_with("Im");
        if (!symbol && std::find(oneLetterWords.begin(), oneLetterWords.end(), last) != oneLetterWords.end())
            found.push_back(line);
        line.clear();
    }
    return found;
}

std::vector<std::string> pdfsIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    // A folder that does not exist gives an empty list; the names are sorted so the order does not
    // depend on the directory.
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".pdf")
                names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace sonavel::e2e
