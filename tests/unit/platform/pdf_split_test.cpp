// Splitting one PDF into documents of their own: pages, document information and bookmarks.

#include "platform/engine.h"
#include "platform/files.h"
#include "platform/pdf_split.h"
#include "support/pdf_tools.h"
#include "support/temp_folder.h"

#define POINTERHOLDER_TRANSITION 4
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <sstream>

namespace sonavel {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Bookmark titles with the number of the page (from 1) each leads to, children after their parent.
std::vector<std::string> bookmarks(const fs::path& pdf) {
    QPDF document;
    document.processFile(pdf.c_str());
    std::map<QPDFObjGen, int> pages;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document).getAllPages())
        pages.emplace(page.getObjectHandle().getObjGen(), static_cast<int>(pages.size()) + 1);
    std::vector<std::string> found;
    std::function<void(std::vector<QPDFOutlineObjectHelper>)> walk = [&](auto items) {
        for (QPDFOutlineObjectHelper& item : items) {
            QPDFObjectHandle page = item.getDest();
            if (page.isDictionary())
                page = page.getKey("/D");
            page = page.isArray() ? page.getArrayItem(0) : QPDFObjectHandle::newNull();
            const auto number = page.isDictionary() ? pages.find(page.getObjGen()) : pages.end();
            found.push_back(item.getTitle() + " " +
                            (number == pages.end() ? "-" : std::to_string(number->second)));
            walk(item.getKids());
        }
    };
    QPDFOutlineDocumentHelper outlines(document);
    walk(outlines.getTopLevelOutlines());
    return found;
}

std::string info(const fs::path& pdf, const std::string& field) {
    std::istringstream lines(e2e::toolOutput("pdfinfo", {QString::fromStdString(pdf.string())}));
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(field + ":"))
            return line.substr(line.find_first_not_of(' ', field.size() + 1));
    return {};
}

class PdfSplit : public testing::Test {
protected:
    // Three pages; bookmarks to the first (with one below it) and the third.
    void SetUp() override {
        writeFileAtomic(folder_.path() / "source.tex",
                        "\\documentclass{article}\\usepackage[pdfauthor={Laboratorium Ł}]{hyperref}"
                        "\\begin{document}\\section{Pierwsza}\\subsection{Pod pierwszą}Strona A\\newpage "
                        "Strona B\\newpage\\section{Trzecia}Strona C\\end{document}\n");
        EngineLog log(folder_.path() / "out.log");
        // The bookmarks come from the first run's records.
        for (int run = 0; run < 2; ++run)
            ASSERT_FALSE(runEngine({folder_.path(), "source.tex", folder_.path(), "source"}, log).failed());
    }

    test::TempFolder folder_;
    fs::path source() const { return folder_.path() / "source.pdf"; }
};

TEST_F(PdfSplit, EachPartHasItsPagesItsOwnInformationAndTheBookmarksIntoIt) {
    const fs::path first = folder_.path() / "część 1.pdf";
    const fs::path second = folder_.path() / "część 2.pdf";
    splitPdf(source(),
             {{1, 2, first, {"Karta nr 1 · Wełna", "Współczynnik pochłaniania", "pochłanianie, rura"}},
              {3, 3, second, {"Results sheet No. 2", "Sound absorption", ""}}});

    EXPECT_EQ(info(first, "Pages"), "2");
    EXPECT_EQ(info(second, "Pages"), "1");
    const std::string firstText = e2e::pdfText(first);
    EXPECT_THAT(firstText, HasSubstr("Strona A"));
    EXPECT_THAT(firstText, HasSubstr("Strona B"));
    EXPECT_THAT(firstText, Not(HasSubstr("Strona C")));
    EXPECT_THAT(e2e::pdfText(second), HasSubstr("Strona C"));

    EXPECT_EQ(info(first, "Title"), "Karta nr 1 · Wełna");
    EXPECT_EQ(info(first, "Subject"), "Współczynnik pochłaniania");
    EXPECT_EQ(info(first, "Keywords"), "pochłanianie, rura");
    EXPECT_EQ(info(second, "Title"), "Results sheet No. 2");
    for (const fs::path& part : {first, second})
        EXPECT_EQ(info(part, "Author"), "Laboratorium Ł");

    EXPECT_THAT(bookmarks(source()), ElementsAre("Pierwsza 1", "Pod pierwszą 1", "Trzecia 3"));
    EXPECT_THAT(bookmarks(first), ElementsAre("Pierwsza 1", "Pod pierwszą 1"));
    EXPECT_THAT(bookmarks(second), ElementsAre("Trzecia 1"));
}

TEST_F(PdfSplit, APartOutsideThePagesOrAnUnreadableSourceIsAnErrorNamingTheFile) {
    const fs::path part = folder_.path() / "część.pdf";
    for (const auto& [first, last] : {std::pair{0, 1}, {2, 1}, {3, 4}})
        EXPECT_THROW(
            try {
                splitPdf(source(), {{first, last, part, {}}});
            } catch (const FileError& error) {
                EXPECT_THAT(error.what(), HasSubstr(source().string())) << first << "-" << last;
                throw;
            },
            FileError);
    EXPECT_FALSE(fs::exists(part));

    writeFileAtomic(folder_.path() / "broken.pdf", "%PDF-1.5 and nothing else");
    EXPECT_THROW(splitPdf(folder_.path() / "broken.pdf", {{1, 1, part, {}}}), FileError);
}

TEST(PdfLiteralText, ReadsTheStringsTeXWritesAsDocumentInformation) {
    EXPECT_EQ(pdfLiteralText("\\376\\377\\000W\\000e\\001\\102\\000n\\000a"), "Wełna");
    EXPECT_EQ(pdfLiteralText("Karta \\(PL\\) nr 1"), "Karta (PL) nr 1");
    EXPECT_EQ(pdfLiteralText(""), "");
}

} // namespace
} // namespace sonavel
