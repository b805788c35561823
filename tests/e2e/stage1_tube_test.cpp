/*
 * Runs the tube kind's stage 1 as a real process, once per Stage1Case, with its dialogs answered
 * from a JSON file, and checks what it leaves behind. Each case first lays out the test folder.
 * The template may be removed, the chosen name may be a folder or a plain file, an operator's
 * workbook may sit in it, and lastPath.txt may be written. The $ placeholders in the answers and
 * expectations are then replaced with that run's paths. Afterwards the test compares the exit
 * code, the pid-prefixed log lines, the error report, lastPath.txt, the workbook's bytes and
 * permissions, and the regular files left at the top of the test folder.
 */
#include "platform/files.h"
#include "support/stage_process.h"
#include "support/whole_files.h"

#include <gmock/gmock.h>
#include <sstream>

namespace sonavel::e2e {
namespace {
using test::lines;
namespace fs = std::filesystem;

// How lastPath.txt must read after the run: as the stage found it, or naming the chosen folder.
enum class LastPathAfter { Unchanged, Chosen };
// What must be at the chosen folder's resultsSheet.xlsm afterwards: nothing, a byte copy of the
// template with its permissions, or the operator's own file untouched.
enum class WorkbookAfter { None, Template, Filled };

struct Stage1Case {
    std::string name;
    std::optional<std::string> lastPath; // before the run; nothing: no lastPath.txt
    // Puts a placeholder file where the workbook goes, so the stage finds an existing workbook and
    // asks whether to replace it.
    bool filledWorkbookThere;
    // Deletes the template from the copied resources before the run.
    bool templateMissing;
    std::string chosen;  // the folder the operator picks, below the test folder
    std::string answers; // $START, $CHOSEN and $TEST stand for those paths
    int exitCode;
    std::vector<std::string> logLines; // after "<pid>: "; $WORKBOOK is the chosen folder's workbook
    std::string errorReport;           // part of the "<pid>: Błąd: " line; empty: none
    LastPathAfter lastPathAfter;
    WorkbookAfter workbookAfter;
};

// Lets gtest print a case by its name alone in failure messages instead of dumping its bytes.
void PrintTo(const Stage1Case& c, std::ostream* out) {
    *out << c.name;
}

// Replaces every occurrence of each placeholder, taking placeholders in the map's sorted key
// order. Each search resumes after the inserted value, so a value containing its own placeholder
// is not expanded again. For example, "$TEST/plik.txt" with $TEST set to /tmp/t becomes
// /tmp/t/plik.txt.
std::string substitute(std::string text, const std::map<std::string, std::string>& values) {
    for (const auto& [name, value] : values)
        for (std::size_t at = text.find(name); at != std::string::npos;
             at = text.find(name, at + value.size()))
            text.replace(at, name.size(), value);
    return text;
}

class Stage1Test : public testing::TestWithParam<Stage1Case> {};

TEST_P(Stage1Test, PreparesTheResultsWorkbook) {
    const Stage1Case& c = GetParam();
    TempFolder test;
    const fs::path resources = copyTubeResources(test.path());
    const fs::path templateFile = resources / "excel/resultsSheet.xlsm";
    // Gives the template owner read-write and group read, so the Template outcome can check that
    // the copy keeps exactly these permissions.
    fs::permissions(templateFile, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Read before a case may delete the template; the Template outcome compares the workbook
    // against these bytes.
    const std::string templateBytes = readFileBytes(templateFile);
    if (c.templateMissing)
        fs::remove(templateFile);

    const fs::path chosen = test.path() / c.chosen;
    // The folder that $START names, where most cases point lastPath.txt.
    const fs::path previous = test.path() / "poprzedni pomiar";
    fs::create_directories(previous);
    // A chosen name containing a dot is created as a plain file, so the stage is handed something
    // that is not a folder; an empty name creates nothing.
    if (!c.chosen.empty() && c.chosen.find('.') == std::string::npos)
        fs::create_directories(chosen);
    else if (!c.chosen.empty())
        writeFileAtomic(chosen, "to nie jest folder");
    const fs::path workbook = chosen / "resultsSheet.xlsm";
    if (c.filledWorkbookThere)
        writeFileAtomic(workbook, "arkusz wypełniony przez operatora");
    const std::map<std::string, std::string> values{{"$START", previous.string()},
                                                    {"$CHOSEN", chosen.string()},
                                                    {"$TEST", test.path().string()},
                                                    {"$WORKBOOK", workbook.string()},
                                                    {"$RESOURCES", resources.string()}};
    // Cases without a lastPath leave no lastPath.txt at all, so the stage must fall back on its
    // own start folder.
    if (c.lastPath)
        writeFileAtomic(resources / "lastPath.txt", substitute(*c.lastPath, values));
    // Read after writing, so the Unchanged outcome compares against exactly what the stage found.
    const std::string lastPathBefore = readLastPath(resources / "lastPath.txt");
    writeFileAtomic(test.path() / "answers.json", substitute(c.answers, values));

    ChildProcess stage(
        tubeStage(1, resources),
        headlessEnvironment(
            {{"SONAVEL_ANSWERS", QString::fromStdString((test.path() / "answers.json").string())}}));
    const Finished result = stage.finish();

    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    // The stage prefixes each stdout line with its pid, so the expected lines get the child's pid
    // too.
    std::vector<std::string> expectedLines;
    for (const std::string& line : c.logLines)
        expectedLines.push_back(std::to_string(stage.pid()) + ": " + substitute(line, values));
    EXPECT_EQ(lines(result.out), expectedLines);
    // Without an expected error, any "Błąd" on stderr fails the case; with one, its pid-prefixed
    // line must appear somewhere on stderr.
    if (c.errorReport.empty())
        EXPECT_THAT(result.err, testing::Not(testing::HasSubstr("Błąd")));
    else
        EXPECT_THAT(result.err, testing::HasSubstr(std::to_string(stage.pid()) +
                                                   ": Błąd: " + substitute(c.errorReport, values)));

    const auto lastPath = tryReadFile(resources / "lastPath.txt");
    // A lastPath.txt missing after the run is compared as "." against the value read before it.
    if (c.lastPathAfter == LastPathAfter::Chosen)
        EXPECT_EQ(lastPath, chosen.string());
    else
        EXPECT_EQ(lastPath.value_or("."), lastPathBefore);

    switch (c.workbookAfter) {
    case WorkbookAfter::None:
        EXPECT_FALSE(fs::exists(workbook));
        break;
    case WorkbookAfter::Template:
        EXPECT_EQ(readFileBytes(workbook), templateBytes);
        EXPECT_EQ(fs::status(workbook).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        break;
    case WorkbookAfter::Filled:
        EXPECT_EQ(readFileBytes(workbook), "arkusz wypełniony przez operatora");
        break;
    }
    // Counts regular files directly in the test folder, without recursing. Only answers.json is
    // allowed there, plus the plain file made for a chosen name with a dot.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(test.path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u + (c.chosen.find('.') != std::string::npos ? 1u : 0u)) << "only the answer file";
}

// Opening of the answer to the replace-workbook question; each case closes it with true or false
// and the array's end.
const std::string replaceQuestion =
    R"({"dialog": "yesno", "title": "Arkusz wyników już istnieje", "answer": )";

// The name generator uses each case's name as its test name, so names must stay unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    TubeStage1, Stage1Test,
    testing::Values(
        Stage1Case{"CancelKeepsEverything",
                   "$START",
                   false,
                   false,
                   "pomiar",
                   R"([{"dialog": "folder", "start": "$START", "answer": null}])",
                   0,
                   {"Nie wybrano folderu, kończę pracę"},
                   "",
                   LastPathAfter::Unchanged,
                   WorkbookAfter::None},
        Stage1Case{"WithoutLastPathStartsInTheWorkingFolder",
                   std::nullopt,
                   false,
                   false,
                   "pomiar",
                   R"([{"dialog": "folder", "start": ".", "answer": "$CHOSEN"}])",
                   0,
                   {"Koniec"},
                   "",
                   LastPathAfter::Chosen,
                   WorkbookAfter::Template},
        Stage1Case{"StartsInTheLastFolderAndCopiesTheTemplate",
                   "$START",
                   false,
                   false,
                   "próbka łąka 2",
                   R"([{"dialog": "folder", "start": "$START", "answer": "próbka łąka 2"}])",
                   0,
                   {"Koniec"},
                   "",
                   LastPathAfter::Chosen,
                   WorkbookAfter::Template},
        Stage1Case{"ReplacesAnExistingWorkbookWhenAllowed",
                   "$START",
                   true,
                   false,
                   "pomiar",
                   R"([{"dialog": "folder", "answer": "$CHOSEN"}, )" + replaceQuestion + "true}]",
                   0,
                   {"Koniec"},
                   "",
                   LastPathAfter::Chosen,
                   WorkbookAfter::Template},
        Stage1Case{"KeepsAnExistingWorkbookOtherwise",
                   "$START",
                   true,
                   false,
                   "pomiar",
                   R"([{"dialog": "folder", "answer": "$CHOSEN"}, )" + replaceQuestion + "false}]",
                   0,
                   {"Pozostawiono istniejący plik $WORKBOOK bez zmian", "Koniec"},
                   "",
                   LastPathAfter::Chosen,
                   WorkbookAfter::Filled},
        Stage1Case{"MissingTemplateIsNamed",
                   "$START",
                   false,
                   true,
                   "pomiar",
                   R"([{"dialog": "folder", "answer": "$CHOSEN"}])",
                   1,
                   {},
                   "brak szablonu arkusza wyników: $RESOURCES/excel/resultsSheet.xlsm",
                   LastPathAfter::Chosen,
                   WorkbookAfter::None},
        Stage1Case{"UnwritableChoiceIsAnError",
                   "$START",
                   false,
                   false,
                   "plik.txt",
                   R"([{"dialog": "folder", "answer": "$CHOSEN"}])",
                   1,
                   {},
                   "nie ma folderu $TEST/plik.txt (nie istnieje albo nie jest folderem)",
                   LastPathAfter::Chosen,
                   WorkbookAfter::None},
        Stage1Case{
            "UnexpectedDialogFailsTheStage",
            "$START",
            false,
            false,
            "pomiar",
            R"([{"dialog": "file", "answer": "$CHOSEN"}])",
            1,
            {},
            R"(plik odpowiedzi $TEST/answers.json: odpowiedź nr 1 dotyczy okna "file", a etap pyta o okno {"dialog":"folder")",
            LastPathAfter::Unchanged,
            WorkbookAfter::None}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace sonavel::e2e
