// One lualatex run: where it works, what it is given, where its output goes, and how its first error
// is read back.

#include "platform/engine.h"
#include "platform/files.h"
#include "platform/stage_end.h"
#include "support/pipeline_support.h"
#include "support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace sonavel {
namespace {

namespace fs = std::filesystem;
using test::occurrences;
using test::readWhole;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A TeX folder and an output folder deeper than the engine's default line width, so that a
        // message naming a file there would be wrapped.
        tex_ = scratch_.path() / "szablony (kopia)" / std::string(60, 't');
        // The folder names carry a space, parentheses and '#', and the runs below pass them to the
        // engine unchanged.
        output_ = scratch_.path() / "wyniki #1" / "raport";
        fs::create_directories(tex_);
        fs::create_directories(output_);
        // Only the two fixture documents are copied: environment.tex typesets, and broken.tex
        // fails at its fourth line.
        for (const char* name : {"environment.tex", "broken.tex"})
            fs::copy_file(fs::path(SONAVEL_FIXTURES_DIR) / "pipeline" / "engine" / name, tex_ / name);
    }

    test::TempFolder scratch_;
    fs::path tex_;
    fs::path output_;
};

TEST_F(EngineTest, ArgumentsNameTheOutputFolderJobAndDocument) {
    // The fields are TeX folder, document, output folder and job name; the document is joined onto
    // the TeX folder, while the output folder is passed as given, trailing slash included.
    EXPECT_THAT(engineArguments({"/szablony/latex", "mainReport.tex", "/dane/Job 12/raport/", "Job 12EN"}),
                ElementsAre("-interaction=nonstopmode", "-file-line-error", "-output-directory",
                            "/dane/Job 12/raport/", "-jobname", "Job 12EN",
                            "/szablony/latex/mainReport.tex"));
}

TEST_F(EngineTest, RunsInTheTexFolderAndAppendsToTheOpenedLog) {
    const fs::path logPath = output_ / "latexOut.log";
    // The older text must be gone after the runs, so opening EngineLog truncates the file, while
    // the two runs made through one EngineLog both append.
    test::writeWhole(logPath, "an older run\n");
    {
        // Scoping the log closes it before the file is read back below.
        EngineLog log(logPath);
        for (int run = 0; run < 2; ++run) {
            const EngineOutcome outcome =
                runEngine({tex_, "environment.tex", output_, "Środowisko (#2)"}, log);
            EXPECT_FALSE(outcome.failed());
            EXPECT_EQ(outcome.firstError, "");
        }
    }
    const std::string output = readWhole(logPath);
    EXPECT_THAT(output, Not(HasSubstr("an older run")));
    // Each run writes the folder it worked in, which is the TeX folder and not the output folder.
    EXPECT_EQ(occurrences(output, "CWD=" + tex_.string() + "\n"), 2u);
    EXPECT_EQ(occurrences(output, "Output written on Środowisko (#2).pdf"), 2u);
    EXPECT_TRUE(fs::exists(output_ / "Środowisko (#2).pdf"));
}

TEST_F(EngineTest, AFailedRunGivesItsExitCodeAndFirstErrorUnwrapped) {
    EngineLog log(output_ / "latexOut.log");
    const EngineOutcome outcome = runEngine({tex_, "broken.tex", output_, "broken"}, log);
    EXPECT_TRUE(outcome.failed());
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.exitCode, 1);
    // The TeX folder is longer than the engine's line width, so this exact match shows that a
    // wrapped message is joined back into one line.
    EXPECT_EQ(outcome.firstError, (tex_ / "broken.tex").string() + ":4: Undefined control sequence.");
}

TEST_F(EngineTest, WithoutAWritableCacheTheEngineGetsAFolderOfOurs) {
    // HOME naming a file can hold no cache, and nothing else offers one.
    const fs::path notAFolder = scratch_.path() / "home";
    test::writeWhole(notAFolder, "");
    // With TEXMFVAR and TEXMFCACHE unset, HOME is the only cache candidate, and it names a file.
    test::EnvironmentGuard home("HOME", notAFolder.string());
    test::EnvironmentGuard var("TEXMFVAR", std::nullopt);
    test::EnvironmentGuard cache("TEXMFCACHE", std::nullopt);

    EngineLog log(output_ / "latexOut.log");
    EXPECT_FALSE(runEngine({tex_, "environment.tex", output_, "cache"}, log).failed());
    // The log records the TEXMFVAR the run was given: a folder in the system temporary folder
    // whose name starts with sonavel-texmf-.
    const std::string expected = "TEXMFVAR=" + (fs::temp_directory_path() / "sonavel-texmf-").string();
    EXPECT_THAT(readWhole(log.path()), HasSubstr(expected));
}

TEST_F(EngineTest, AMissingEngineOrLogIsAnErrorNamingIt) {
    {
        // An empty PATH leaves no lualatex to start, which is thrown as a StageError instead of
        // being returned as a failed run.
        test::EnvironmentGuard path("PATH", "");
        EngineLog log(output_ / "latexOut.log");
        try {
            runEngine({tex_, "environment.tex", output_, "x"}, log);
            ADD_FAILURE() << "ran without lualatex on PATH";
        } catch (const StageError& error) {
            EXPECT_THAT(error.what(), StartsWith("nie można uruchomić programu lualatex"));
        }
    }
    const fs::path missing = scratch_.path() / "brak" / "latexOut.log";
    try {
        // Opening the log itself throws FileError when its folder does not exist, and the message
        // names the full path.
        EngineLog log(missing);
        ADD_FAILURE() << "opened a log in a missing folder";
    } catch (const FileError& error) {
        EXPECT_THAT(error.what(), HasSubstr(missing.string()));
    }
}

TEST(FirstEngineError, IsTheFirstFileLineOrTexErrorLine) {
    struct Case {
        std::string output;
        std::string expected;
    };
    // The first match wins. A match is either a file:line: message, or a line starting with "! ",
    // which is returned without that mark. A trailing CR is dropped, and drive letters and spaces
    // in paths are allowed. Warnings give an empty result, as do lines lacking a file, a numeric
    // line, a line number, or a space after the colon.
    const std::vector<Case> cases{
        {"(./a.tex\n/x/a.tex:12: Undefined control sequence.\nl.12 \\foo\n/x/a.tex:20: Missing $ inserted.\n",
         "/x/a.tex:12: Undefined control sequence."},
        {"\n! LaTeX Error: File `brak.tex' not found.\n\n/x/c.tex:2: Emergency stop.\n",
         "LaTeX Error: File `brak.tex' not found."},
        {"./Job (#1) żółw/a.tex:7: Package pgfplots Error: x.\r\n",
         "./Job (#1) żółw/a.tex:7: Package pgfplots Error: x."},
        {"C:\\raport\\a.tex:3: Undefined control sequence.\n",
         "C:\\raport\\a.tex:3: Undefined control sequence."},
        {"LaTeX Warning: Reference `koniec' on page 1 undefined on input line 14.\n", ""},
        {":12: no file\na.tex:x: no line\na.tex:12:no blank\na.tex:: empty\n", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(firstEngineError(c.output), c.expected) << c.output;
}

TEST(EngineCache, IsWritableWhenTheFirstSetVariableOrHomeCanBeWritten) {
    const std::set<fs::path> writableFolders{"/home/ola", "/srv/cache"};
    const auto writable = [&](const fs::path& folder) { return writableFolders.contains(folder); };
    struct Case {
        std::map<std::string, std::string> environment;
        bool expected;
    };
    // HOME counts only while neither TEXMFCACHE nor TEXMFVAR is set. TEXMFCACHE is looked at
    // before TEXMFVAR, and a semicolon list needs just one writable entry. "~" stands for HOME,
    // and an empty value is treated as unset.
    const std::vector<Case> cases{
        {{{"HOME", "/home/ola"}}, true},
        {{{"HOME", "/nonexistent"}}, false},
        {{}, false},
        {{{"HOME", "/nonexistent"}, {"TEXMFVAR", "/srv/cache"}}, true},
        {{{"HOME", "/home/ola"}, {"TEXMFVAR", "/readonly"}}, false},
        {{{"HOME", "/home/ola"}, {"TEXMFCACHE", "/readonly"}, {"TEXMFVAR", "/srv/cache"}}, false},
        {{{"HOME", "/nonexistent"}, {"TEXMFCACHE", "/readonly;/srv/cache"}}, true},
        {{{"HOME", "/home/ola"}, {"TEXMFVAR", "~"}}, true},
        {{{"HOME", "/home/ola"}, {"TEXMFVAR", ""}}, true},
    };
    for (const Case& c : cases) {
        // Stands in for getenv, giving null for a name the case does not set.
        const auto environment = [&](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(engineHasWritableCache(environment, writable), c.expected)
            << ::testing::PrintToString(c.environment);
    }
}

} // namespace
} // namespace sonavel
