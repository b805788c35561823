// Stage 2 of both example jobs (examples/impedance-tube, examples/reverb-chamber) against the engine's
// floor: the stage's wall time divided by (documents made × one bare run of
// \documentclass{article}\begin{document}x\end{document}). The bare run is measured in the same run,
// between the stages, so both meet the same machine. Each figure is the median of the rounds; each round
// typesets a fresh copy of the job, unattended (answer file, offscreen), with the example laboratory
// profile. Aim: a ratio of at most 0.8 for both jobs. For comparison, the same with one engine run per
// document, one at a time (SONAVEL_ONE_RUN_PER_DOCUMENT=1), as the program typeset before.
//
// Usage: bench_report_stage [rounds]   (default 3)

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
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path sourceDir = SONAVEL_SOURCE_DIR;
const fs::path binDir = SONAVEL_BIN_DIR;

struct Job {
    const char* name;
    const char* kind;         // --kind
    fs::path example;         // the example's folder of job files
    const char* folder;       // the job folder's name
    const char* resourceKind; // the kind's resource folder
};

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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

double bareRun(const fs::path& bare) {
    sonavel::EngineLog log(bare / "out.log");
    const auto start = Clock::now();
    const sonavel::EngineOutcome outcome = sonavel::runEngine({bare, "bare.tex", bare, "bare"}, log);
    if (outcome.failed())
        throw std::runtime_error("pusty dokument nie dał się złożyć: " + outcome.firstError);
    return secondsSince(start);
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    if (argc > 1)
        std::from_chars(argv[1], argv[1] + std::char_traits<char>::length(argv[1]), rounds);
    rounds = std::max(rounds, 1);
    const std::vector<Job> jobs{
        {"tube", "tube", sourceDir / "examples" / "impedance-tube", "LA-101-2026", "impedanceTubeAbs"},
        {"chamber", "chamber", sourceDir / "examples" / "reverb-chamber" / "job", "LA-214-2026",
         "reverbChamberAbs"}};
    char pattern[] = "/tmp/sonavel-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return 1;
    const fs::path scratch = pattern;
    int status = 0;
    try {
        const fs::path bare = scratch / "bare";
        fs::create_directories(bare);
        sonavel::writeFileAtomic(bare / "bare.tex",
                                 "\\documentclass{article}\\begin{document}x\\end{document}\n");
        bareRun(bare); // warms the file caches and luaotfload's
        std::vector<double> bareTimes;
        std::vector<std::vector<double>> stageTimes(jobs.size()), singleTimes(jobs.size());
        std::vector<int> documents(jobs.size());
        for (int round = 0; round < rounds; ++round)
            for (std::size_t j = 0; j < jobs.size(); ++j) {
                for (int bareRound = 0; bareRound < 3; ++bareRound)
                    bareTimes.push_back(bareRun(bare));
                const auto [seconds, made] = typesetJob(jobs[j], scratch, false);
                stageTimes[j].push_back(seconds);
                documents[j] = made;
                singleTimes[j].push_back(typesetJob(jobs[j], scratch, true).first);
            }
        const double floor = median(bareTimes);
        std::printf("stage 2 of the example jobs, median of %d rounds; bare run %.3f s (median of %zu)\n",
                    rounds, floor, bareTimes.size());
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            const double stage = median(stageTimes[j]);
            const double single = median(singleTimes[j]);
            std::printf("%-8s %2d documents  %5.2f s  ratio %.2f (aim 0.8)   one run per document %5.2f s  "
                        "ratio %.2f\n",
                        jobs[j].name, documents[j], stage, stage / (documents[j] * floor), single,
                        single / (documents[j] * floor));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        status = 1;
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return status;
}
