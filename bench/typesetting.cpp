// Prints the cost of the engine runs of one impedance tube job on this machine: a bare run of an empty
// document (the floor: format loading and start-up), one report card and one main-report run, each the
// median of several runs, with their ratio to the floor. The aims: a card within 1.6 times the floor,
// a main-report run within 2.5 times.
//
// Usage: bench_typesetting [runs]   (default 5)

#include "core/lab_profile.h"
#include "core/lab_profile_tex.h"
#include "core/loaders_and_exporters.h"
#include "core/text_rules.h"
#include "platform/engine.h"
#include "platform/files.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sonavel::readFileBytes;
using sonavel::writeFileAtomic;

// One engine run as the program makes it; returns its wall time in seconds. A failed run is no
// figure to report.
double typeset(const fs::path& texDirectory, const std::string& document, const fs::path& reportDir,
               const std::string& job) {
    sonavel::EngineLog log(reportDir / "latexOut.log");
    const auto start = std::chrono::steady_clock::now();
    const sonavel::EngineOutcome outcome = sonavel::runEngine({texDirectory, document, reportDir, job}, log);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (outcome.failed())
        throw std::runtime_error("lualatex zakończył się błędem na " + (texDirectory / document).string() +
                                 ": " + outcome.firstError);
    return elapsed.count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string seconds(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    return std::string(buffer, result.ptr);
}

// A report directory as the program leaves it before the main report: definition files, the example
// laboratory profile, one sample's data table (22 bands with impedance), its Polish card settings, its
// conditions and the two chapters, with the operator's texts in their literal form.
void prepareReport(const fs::path& tex, const fs::path& report) {
    const auto fromTemplate = [&](const std::string& base, const std::string& name,
                                  const std::map<std::string, std::string>& values) {
        writeFileAtomic(report / name, sonavel::replaceDefinitions(readFileBytes(tex / base), values));
    };
    fromTemplate("definitionsBase.tex", "definitions.tex",
                 {{"tytulOpracowania", sonavel::texEscape("Badanie współczynnika pochłaniania\ndźwięku")},
                  {"zleceniodawca", "Akustix Sp. z o.o."},
                  {"nrRaportu", "LA/1/26"},
                  {"opisUstroju", "Wełna mineralna."},
                  {"wykonawcy", "Anna Nowak"}});
    fromTemplate("reportConfigBase.tex", "reportConfig.tex", {{"kartyPL", "1"}, {"reportLang", "polish"}});
    fromTemplate("reportCardConfigBase.tex", "reportCardConfig.tex",
                 {{"temperatura", "22"},
                  {"wilgotnosc", "45"},
                  {"nazwaUstroju", "Wełna"},
                  {"gruboscProbki", "50"},
                  {"reportLang", "polish"},
                  {"reportType", "alpha_imp_tube"},
                  {"tubeSize", "Combined"}});
    fs::copy_file(tex / "reportDictionaryBase.tex", report / "reportDictionary.tex");
    fs::copy_file(tex / "reportCardDictionaryBase.tex", report / "reportCardDictionary.tex");
    sonavel::writeLabProfileTex(
        sonavel::readLabProfile(fs::path(SONAVEL_BIN_DIR) / "lab-profile-example", "tube"), report,
        {2026, 12, 14});
    writeFileAtomic(report / "sampleConditions.tsv",
                    "1\tWełna\t50\tCombined\t50\t6300\t22\t45\tWool\t50\tCombined\t50\t6300\t22\t45\n");
    const int bands[] = {50,  63,  80,   100,  125,  160,  200,  250,  315,  400,  500,
                         630, 800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300};
    std::string table;
    for (const int band : bands)
        table += std::to_string(band) + " 0.45 1.234 -5.678\n";
    writeFileAtomic(report / "reportCardData.csv", table);
    std::string chapter = readFileBytes(tex / "04.KartyRaportoweBase.tex");
    chapter.replace(chapter.find("karta.pdf"), 9, sonavel::texLiteral("reportCardWełnaPL.pdf"));
    writeFileAtomic(report / "04.KartyRaportowe.tex", chapter + "\n\n");
    std::string figure = readFileBytes(tex / "figuresBase.tex");
    for (const auto& [placeholder, value] :
         std::vector<std::pair<std::string, std::string>>{{"obrazek", sonavel::texLiteral("")},
                                                          {"numerProbki", "1"},
                                                          {"nazwaProbki", sonavel::texLiteral("Wełna")},
                                                          {"gruboscProbki", sonavel::texLiteral("50")}})
        figure.replace(figure.find(placeholder), placeholder.size(), value);
    writeFileAtomic(report / "figures.tex", "\\noindent \n" + figure + "\n");
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5;
    if (argc > 1)
        std::from_chars(argv[1], argv[1] + std::char_traits<char>::length(argv[1]), runs);
    runs = std::max(runs, 1);
    const fs::path tex = fs::path(SONAVEL_BIN_DIR) / "reports" / "impedanceTubeAbs" / "latex";
    if (!fs::exists(tex / "mainReport.tex")) {
        std::fprintf(stderr, "Brak folderu TeX %s: zbuduj najpierw sonavel_resources\n", tex.c_str());
        return 1;
    }
    char pattern[] = "/tmp/sonavel-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return 1;
    const fs::path scratch = pattern;
    const fs::path report = scratch / "Zlecenie 1" / "raport";
    const fs::path bare = scratch / "bare";
    int status = 0;
    try {
        fs::create_directories(report);
        fs::create_directories(bare);
        writeFileAtomic(bare / "empty.tex", "\\documentclass{article}\\begin{document}\\end{document}\n");
        prepareReport(tex, report);

        // One unmeasured run of each warms the file caches and leaves the main report's .aux behind, so
        // every measured main-report run is a second pass, as the program's second run is.
        typeset(bare, "empty.tex", bare, "empty");
        typeset(tex, "reportCardFramePL.tex", report, "reportCardWełnaPL");
        typeset(tex, "mainReport.tex", report, "Zlecenie 1");

        std::vector<double> floor, card, main;
        for (int i = 0; i < runs; ++i) {
            floor.push_back(typeset(bare, "empty.tex", bare, "empty"));
            card.push_back(typeset(tex, "reportCardFramePL.tex", report, "reportCardWełnaPL"));
            main.push_back(typeset(tex, "mainReport.tex", report, "Zlecenie 1"));
        }
        const double f = median(floor), c = median(card), m = median(main);
        std::printf("lualatex runs, median of %d each\n", runs);
        std::printf("empty document (floor)  %s s\n", seconds(f).c_str());
        std::printf("report card             %s s  %s x floor  (aim 1.6)\n", seconds(c).c_str(),
                    seconds(c / f).c_str());
        std::printf("main report, one run    %s s  %s x floor  (aim 2.5)\n", seconds(m).c_str(),
                    seconds(m / f).c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        status = 1;
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return status;
}
