// The cost of typesetting on this machine, against the engine's floor: one bare run of
// \documentclass{article}\begin{document}x\end{document} (format loading and start-up), measured in the
// same run as the rest, so that both meet the same machine.
//  1. One report card and one main-report run of an impedance tube job, each the median of `runs` runs,
//     with their ratio to the floor. Aims: a card within 1.6 times the floor, a main-report run within
//     2.5 times.
//  2. Stage 2 of both example jobs (examples/impedance-tube, examples/reverb-chamber): the stage's wall
//     time divided by (documents made × the floor), the median of `rounds` rounds; each round typesets
//     a fresh copy of the job, unattended (answer file, offscreen), with the example laboratory profile,
//     once as the program does and once with one engine run per document, one at a time
//     (SONAVEL_ONE_RUN_PER_DOCUMENT=1), as it typeset before. Aim: at most 0.8 for both jobs.
//
// Usage: bench_typesetting [runs [rounds]]   (defaults 5 and 3)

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
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using sonavel::readFileBytes;
using sonavel::writeFileAtomic;

const fs::path sourceDir = SONAVEL_SOURCE_DIR;
const fs::path binDir = SONAVEL_BIN_DIR;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One engine run as the program makes it; returns its wall time in seconds. A failed run is no
// figure to report.
double typeset(const fs::path& texDirectory, const std::string& document, const fs::path& reportDir,
               const std::string& job) {
    sonavel::EngineLog log(reportDir / "latexOut.log");
    const auto start = Clock::now();
    const sonavel::EngineOutcome outcome = sonavel::runEngine({texDirectory, document, reportDir, job}, log);
    const double elapsed = secondsSince(start);
    if (outcome.failed())
        throw std::runtime_error("lualatex zakończył się błędem na " + (texDirectory / document).string() +
                                 ": " + outcome.firstError);
    return elapsed;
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

struct Job {
    const char* name;
    const char* kind;         // --kind
    fs::path example;         // the example's folder of job files
    const char* folder;       // the job folder's name
    const char* resourceKind; // the kind's resource folder
};

// Runs a program with `extra` added to the environment, its output to `output`; throws when it fails.
void run(const std::vector<std::string>& arguments, const std::vector<std::string>& extra,
         const fs::path& output) {
    std::vector<std::string> environment(extra);
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.emplace_back(*entry);
    std::vector<char*> argv, envp;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (error != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(arguments[0] + " nie powiódł się; zapis: " + output.string());
}

// One stage 2 of a fresh copy of the job; its wall time, and the number of PDFs it made.
std::pair<double, int> typesetJob(const Job& job, const fs::path& scratch, bool oneRunPerDocument) {
    const fs::path work = scratch / job.name;
    fs::remove_all(work);
    const fs::path folder = work / job.folder;
    fs::create_directories(folder);
    fs::copy(job.example, folder, fs::copy_options::recursive);
    fs::copy(binDir / "reports", work / "resources", fs::copy_options::recursive);
    const auto start = Clock::now();
    run({(binDir / "sonavel").string(), "--stage", "2", "--kind", job.kind, "--resources",
         (work / "resources" / job.resourceKind).string()},
        {"LAB_PROFILE=" + (binDir / "lab-profile-example").string(),
         "SONAVEL_ANSWERS=" + (folder / "answers.json").string(), "QT_QPA_PLATFORM=offscreen",
         std::string("SONAVEL_ONE_RUN_PER_DOCUMENT=") + (oneRunPerDocument ? "1" : "0")},
        work / "stage.log");
    const double seconds = secondsSince(start);
    int documents = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder / "raport"))
        documents += entry.path().extension() == ".pdf" ? 1 : 0;
    return {seconds, documents};
}

// The first figures: a card and a main-report run of a prepared report directory.
void runCosts(const fs::path& scratch, const fs::path& bare, int runs) {
    const fs::path tex = binDir / "reports" / "impedanceTubeAbs" / "latex";
    const fs::path report = scratch / "Zlecenie 1" / "raport";
    fs::create_directories(report);
    prepareReport(tex, report);
    // One unmeasured run of each leaves the main report's .aux behind, so that every measured
    // main-report run is a second pass, as the program's second run is.
    typeset(tex, "reportCardFramePL.tex", report, "reportCardWełnaPL");
    typeset(tex, "mainReport.tex", report, "Zlecenie 1");
    std::vector<double> floor, card, main;
    for (int i = 0; i < runs; ++i) {
        floor.push_back(typeset(bare, "bare.tex", bare, "bare"));
        card.push_back(typeset(tex, "reportCardFramePL.tex", report, "reportCardWełnaPL"));
        main.push_back(typeset(tex, "mainReport.tex", report, "Zlecenie 1"));
    }
    const double f = median(floor), c = median(card), m = median(main);
    std::printf("lualatex runs, median of %d each\n", runs);
    std::printf("bare run (floor)        %s s\n", seconds(f).c_str());
    std::printf("report card             %s s  %s x floor  (aim 1.6)\n", seconds(c).c_str(),
                seconds(c / f).c_str());
    std::printf("main report, one run    %s s  %s x floor  (aim 2.5)\n", seconds(m).c_str(),
                seconds(m / f).c_str());
}

// The second figures: stage 2 of both example jobs, both ways.
void stageCosts(const fs::path& scratch, const fs::path& bare, int rounds) {
    const std::vector<Job> jobs{
        {"tube", "tube", sourceDir / "examples" / "impedance-tube", "LA-101-2026", "impedanceTubeAbs"},
        {"chamber", "chamber", sourceDir / "examples" / "reverb-chamber" / "job", "LA-214-2026",
         "reverbChamberAbs"}};
    std::vector<double> bareTimes;
    std::vector<std::vector<double>> stageTimes(jobs.size()), singleTimes(jobs.size());
    std::vector<int> documents(jobs.size());
    for (int round = 0; round < rounds; ++round)
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            for (int bareRound = 0; bareRound < 3; ++bareRound)
                bareTimes.push_back(typeset(bare, "bare.tex", bare, "bare"));
            const auto [wall, made] = typesetJob(jobs[j], scratch, false);
            stageTimes[j].push_back(wall);
            documents[j] = made;
            singleTimes[j].push_back(typesetJob(jobs[j], scratch, true).first);
        }
    const double floor = median(bareTimes);
    std::printf("\nstage 2 of the example jobs, median of %d rounds; bare run %s s (median of %zu)\n", rounds,
                seconds(floor).c_str(), bareTimes.size());
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const double stage = median(stageTimes[j]);
        const double single = median(singleTimes[j]);
        std::printf("%-8s %2d documents  %5.2f s  ratio %.2f (aim 0.8)   one run per document %5.2f s  "
                    "ratio %.2f\n",
                    jobs[j].name, documents[j], stage, stage / (documents[j] * floor), single,
                    single / (documents[j] * floor));
    }
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5;
    int rounds = 3;
    if (argc > 1)
        std::from_chars(argv[1], argv[1] + std::char_traits<char>::length(argv[1]), runs);
    if (argc > 2)
        std::from_chars(argv[2], argv[2] + std::char_traits<char>::length(argv[2]), rounds);
    if (!fs::exists(binDir / "reports" / "impedanceTubeAbs" / "latex" / "mainReport.tex")) {
        std::fprintf(stderr, "Brak folderu TeX w %s: zbuduj najpierw sonavel_resources\n", binDir.c_str());
        return 1;
    }
    char pattern[] = "/tmp/sonavel-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return 1;
    const fs::path scratch = pattern;
    int status = 0;
    try {
        const fs::path bare = scratch / "bare";
        fs::create_directories(bare);
        writeFileAtomic(bare / "bare.tex", "\\documentclass{article}\\begin{document}x\\end{document}\n");
        typeset(bare, "bare.tex", bare, "bare"); // warms the file caches and luaotfload's
        runCosts(scratch, bare, std::max(runs, 1));
        stageCosts(scratch, bare, std::max(rounds, 1));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        status = 1;
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return status;
}
