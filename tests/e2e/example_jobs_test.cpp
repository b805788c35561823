// The bundled example jobs, typeset once per run of the suite by tests/typeset_examples.sh (the ctest
// fixture example_jobs): as stage 2 makes them, and with one engine run per document.

#include "platform/files.h"
#include "support/pdf_tools.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace sonavel::e2e {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

const fs::path exampleJobs = SONAVEL_EXAMPLE_JOBS;

// The PDFs a runner listed, by name.
std::map<std::string, fs::path> listedPdfs(const std::string& way, const std::string& kind) {
    std::map<std::string, fs::path> pdfs;
    std::istringstream lines(readFileBytes(exampleJobs / way / (kind + ".txt")));
    for (std::string line; std::getline(lines, line);)
        pdfs.emplace(fs::path(line).filename().string(), line);
    return pdfs;
}

std::set<std::string> namesOf(const std::map<std::string, fs::path>& pdfs) {
    std::set<std::string> names;
    for (const auto& [name, path] : pdfs)
        names.insert(name);
    return names;
}

// The report folder's job folder's work folder: where the runner kept the stage's log.
std::string stageLog(const std::map<std::string, fs::path>& pdfs) {
    return readFileBytes(pdfs.begin()->second.parent_path().parent_path().parent_path() / "stage.log");
}

std::string info(const fs::path& pdf, const std::string& field) {
    std::istringstream lines(toolOutput("pdfinfo", {QString::fromStdString(pdf.string())}));
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(field + ":"))
            return line.substr(line.find_first_not_of(' ', field.size() + 1));
    return {};
}

TEST(ExampleJobs, TheTubeJobRunsUnattendedInItsOwnFolder) {
    const auto pdfs = listedPdfs("batched", "tube");
    for (const auto& [name, path] : pdfs) {
        EXPECT_TRUE(fs::exists(path)) << path;
        EXPECT_TRUE(path.string().starts_with((exampleJobs / "batched").string())) << path;
    }
    EXPECT_EQ(namesOf(pdfs), (std::set<std::string>{
                                 "LA-101-2026.pdf", "LA-101-2026EN.pdf", "reportCardWełna mineralna 50PL.pdf",
                                 "reportCardWełna mineralna 50EN.pdf", "reportCardPianka PU 25PL.pdf",
                                 "reportCardPianka PU 25EN.pdf", "reportCardFilc poliestrowy 20PL.pdf",
                                 "reportCardFilc poliestrowy 20EN.pdf"}));
}

TEST(ExampleJobs, TheChamberJobRunsUnattendedAndItsNumbersFollowFromItsMeasurements) {
    const auto pdfs = listedPdfs("batched", "chamber");
    for (const auto& [name, path] : pdfs) {
        EXPECT_TRUE(fs::exists(path)) << path;
        EXPECT_TRUE(path.string().starts_with((exampleJobs / "batched").string())) << path;
    }
    EXPECT_EQ(namesOf(pdfs),
              (std::set<std::string>{"LA-214-2026.pdf", "LA-214-2026EN.pdf", "raportAlphaPL.pdf",
                                     "raportAlphaLudziePL.pdf", "raportAlphaEN.pdf",
                                     "raportAlphaLudzieEN.pdf", "raportAPL.pdf", "raportALudziePL.pdf",
                                     "raportAEN.pdf", "raportALudzieEN.pdf"}));

    // Every number of both workbooks follows from the measurement files stage 1 left beside them.
    const std::string log = stageLog(pdfs);
    EXPECT_THAT(log, HasSubstr(": Sprawdzenie wyników: wszystkie sprawdzone komórki (276) zgadzają się z "
                               "obliczeniem z plików pomiarowych\n"));
    // The one warning is the example laboratory profile's: the example runs with it on purpose.
    EXPECT_THAT(log, Not(HasSubstr("niezgodny wynik")));
    EXPECT_THAT(log, Not(HasSubstr("pominięto")));
    std::size_t warnings = 0;
    for (std::size_t at = log.find("Uwaga"); at != std::string::npos; at = log.find("Uwaga", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u) << log;
    EXPECT_THAT(log,
                HasSubstr(": Uwaga: profil laboratorium " +
                          (fs::path(SONAVEL_BIN_DIR) / "lab-profile-example").string() + " jest przykładem"));
}

// The cards of a language come out of one engine run, split into their own files, and the two languages'
// documents are typeset side by side: every document is, page for page, in its text and at 60 dpi, what
// one engine run per document makes, and carries the same title, subject and keywords.
class ExampleJobDocuments : public testing::TestWithParam<const char*> {};

TEST_P(ExampleJobDocuments, AreThoseOfOneRunPerDocument) {
    const auto batched = listedPdfs("batched", GetParam());
    const auto single = listedPdfs("one-run-per-document", GetParam());
    ASSERT_EQ(namesOf(batched), namesOf(single));
    ASSERT_FALSE(batched.empty());
    EXPECT_THAT(stageLog(batched), Not(HasSubstr("Wspólne składanie kart")));
    for (const auto& [name, path] : batched) {
        SCOPED_TRACE(name);
        const fs::path& reference = single.at(name);
        EXPECT_EQ(info(path, "Pages"), info(reference, "Pages"));
        for (const char* field : {"Title", "Subject", "Keywords", "Author"}) {
            EXPECT_EQ(info(path, field), info(reference, field)) << field;
            EXPECT_NE(info(path, field), "") << field;
        }
        EXPECT_EQ(pdfLayoutText(path), pdfLayoutText(reference));
        const auto render = [](const fs::path& pdf) {
            return toolOutput("pdftoppm", {"-r", "60", QString::fromStdString(pdf.string())});
        };
        const std::string pages = render(path);
        EXPECT_GT(pages.size(), 100'000u);
        EXPECT_TRUE(pages == render(reference)) << "the pages look different at 60 dpi";
    }
}

INSTANTIATE_TEST_SUITE_P(ExampleJobs, ExampleJobDocuments, testing::Values("tube", "chamber"));

} // namespace
} // namespace sonavel::e2e
