/*
 * Tests ScriptedDialogs, which answers a stage's dialogs from a JSON list in an answer file, one
 * entry per dialog in the order they are asked. Each entry names its dialog kind and may state
 * fields such as title, filter, start or default that the request must then match. A mismatch, an
 * unknown field, a bad answer or a used-up list fails the stage with a StageError naming the
 * answer file, while a null answer cancels. Relative path answers are joined to the answer file's
 * folder. An optional trace gets one JSON line per request with its keys in sorted order, and
 * SONAVEL_ANSWERS in the environment decides whether scripted dialogs are built at all.
 */
#include "platform/files.h"
#include "platform/scripted_dialogs.h"
#include "platform/stage_end.h"
#include "support/temp_folder.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace sonavel {
namespace {
namespace fs = std::filesystem;
using testing::HasSubstr;

class ScriptedDialogsTest : public testing::Test {
protected:
    // Writes the answers to answers.json in the test's temporary folder before building
    // ScriptedDialogs, so relative answers in these tests resolve against that folder.
    ScriptedDialogs withAnswers(const std::string& json, const fs::path& trace = {}) {
        writeFileAtomic(folder_ / "answers.json", json);
        return ScriptedDialogs(folder_ / "answers.json", trace);
    }

    const test::TempFolder temp_;
    const fs::path folder_ = temp_.path();
};

// Filter label and pattern, title and start folder; an answer entry may check the title, the
// filter pattern and the start, and the trace records all four.
const FileRequest workbookRequest{{"Arkusz kalkulacyjny - dane", "*.xlsm"}, "Wybierz arkusz", "/start"};

// Entries are used once each, in order; a field given in an entry, like the file's title and
// filter or the folder's start, must equal what the stage asks, and fields left out are not
// checked.
TEST_F(ScriptedDialogsTest, AnswersEachKindOfDialogInOrder) {
    auto dialogs = withAnswers(R"([
        {"dialog": "file", "title": "Wybierz arkusz", "filter": "*.xlsm", "answer": "job/resultsSheet.xlsm"},
        {"dialog": "files", "answer": ["a.xls", "/abs/b.xls"]},
        {"dialog": "folder", "start": ".", "answer": "/data/pomiary"},
        {"dialog": "yesno", "title": "Baza danych", "answer": true},
        {"dialog": "integer", "min": 1, "max": 3, "answer": 3},
        {"dialog": "confirm", "answer": {"nameEn": "PU foam"}},
        {"dialog": "entry", "answer": {"existing": 1}},
        {"dialog": "entry", "answer": "new"}
    ])");
    // A relative answer is joined to the answer file's folder; an absolute one, like /abs/b.xls
    // below, is kept as it is.
    EXPECT_EQ(dialogs.openFile(workbookRequest), (folder_ / "job/resultsSheet.xlsm").string());
    EXPECT_EQ(dialogs.openFiles(workbookRequest),
              (std::vector<std::string>{(folder_ / "a.xls").string(), "/abs/b.xls"}));
    EXPECT_EQ(dialogs.chooseFolder("."), "/data/pomiary");
    EXPECT_TRUE(dialogs.askYesNo("Baza danych", "Dodać pomiar?"));
    EXPECT_EQ(dialogs.askInteger("Para", "Numer pomiaru", 1, 3), 3);
    // The confirm answer overrides only the English name; the other two texts come through as the
    // stage proposed them.
    EXPECT_EQ(dialogs.confirmMeasurement({"Pianka", "Foam", "25"}),
              (MeasurementTexts{"Pianka", "PU foam", "25"}));
    // {"existing": 1} picks the second listed entry, counting from 0; "new" gives a New choice
    // with 0 as its row.
    EXPECT_EQ(dialogs.chooseEntry({"a", "b"}, "c"), (EntryChoice{EntryChoice::Kind::Existing, 1}));
    EXPECT_EQ(dialogs.chooseEntry({"a"}, "c"), (EntryChoice{EntryChoice::Kind::New, 0}));
}

TEST_F(ScriptedDialogsTest, NullAnswerCancelsEachKindOfDialog) {
    auto dialogs = withAnswers(R"([
        {"dialog": "file", "answer": null}, {"dialog": "files", "answer": null},
        {"dialog": "folder", "answer": null}, {"dialog": "yesno", "answer": null},
        {"dialog": "integer", "answer": null}, {"dialog": "confirm", "answer": null},
        {"dialog": "entry", "answer": null}
    ])");
    // Cancelling gives each dialog's empty value: an empty path or list, false for yes/no, nullopt
    // for the number and the confirmation, and a default EntryChoice.
    EXPECT_EQ(dialogs.openFile(workbookRequest), "");
    EXPECT_TRUE(dialogs.openFiles(workbookRequest).empty());
    EXPECT_EQ(dialogs.chooseFolder("."), "");
    EXPECT_FALSE(dialogs.askYesNo("t", "q"));
    EXPECT_EQ(dialogs.askInteger("t", "p", 1, 2), std::nullopt);
    EXPECT_EQ(dialogs.confirmMeasurement({"a", "b", "c"}), std::nullopt);
    EXPECT_EQ(dialogs.chooseEntry({"a"}, "b"), EntryChoice{});
}

// The near-duplicate question has "Nie" as its default button; an answer file may state that, so
// that it cannot answer a different question by mistake.
TEST_F(ScriptedDialogsTest, AQuestionWithNieAsDefaultSaysSoInItsRequest) {
    // The first entry says default Nie and meets askYesNoDefaultNo; the second also says Nie but
    // meets a plain askYesNo, whose request has no default, so it must throw.
    const fs::path trace = folder_ / "trace.jsonl";
    auto dialogs = withAnswers(R"([
        {"dialog": "yesno", "title": "Istnieje", "default": "Nie", "answer": true},
        {"dialog": "yesno", "default": "Nie", "answer": true}
    ])",
                               trace);
    EXPECT_TRUE(dialogs.askYesNoDefaultNo("Istnieje", "Czy na pewno?"));
    EXPECT_THROW(dialogs.askYesNo("Dodaj do bazy danych", "Czy chcesz?"), StageError);
    // The trace names the default only for the question that has one, and the request that failed
    // is traced as well.
    EXPECT_EQ(readText(trace),
              "{\"default\":\"Nie\",\"dialog\":\"yesno\",\"question\":\"Czy na pewno?\","
              "\"title\":\"Istnieje\"}\n"
              "{\"dialog\":\"yesno\",\"question\":\"Czy chcesz?\",\"title\":\"Dodaj do bazy danych\"}\n");
}

// One answer file, the dialog call that meets it, and a fragment the error message must hold; name
// becomes the instantiated test's name.
struct FailureCase {
    std::string name;
    std::string answers;
    std::function<void(Dialogs&)> ask;
    std::string message;
};

class ScriptedDialogsFailureTest : public ScriptedDialogsTest,
                                   public testing::WithParamInterface<FailureCase> {};

TEST_P(ScriptedDialogsFailureTest, FailsTheStageWithAClearMessage) {
    const FailureCase& c = GetParam();
    try {
        // Both building and asking are inside the try, so the error may come from reading the file
        // or from answering the call.
        auto dialogs = withAnswers(c.answers);
        c.ask(dialogs);
        FAIL() << "no error";
    } catch (const StageError& error) {
        // Whatever the cause, the message names the answer file.
        EXPECT_THAT(error.what(), HasSubstr("answers.json"));
        EXPECT_THAT(error.what(), HasSubstr(c.message));
    }
}

const auto askFolder = [](Dialogs& d) { d.chooseFolder("."); };
const auto askFile = [](Dialogs& d) { d.openFile(workbookRequest); };

INSTANTIATE_TEST_SUITE_P(
    ScriptedAnswers, ScriptedDialogsFailureTest,
    testing::Values(
        FailureCase{"KindMismatch", R"([{"dialog": "file", "answer": "x"}])", askFolder,
                    R"(odpowiedź nr 1 dotyczy okna "file", a etap pyta o okno {"dialog":"folder")"},
        FailureCase{"TitleMismatch", R"([{"dialog": "file", "title": "Inny", "answer": "x"}])", askFile,
                    R"(oczekuje title = "Inny")"},
        FailureCase{"FilterMismatch", R"([{"dialog": "file", "filter": "*.xls", "answer": "x"}])", askFile,
                    R"(oczekuje filter = "*.xls")"},
        FailureCase{"StartMismatch", R"([{"dialog": "folder", "start": "/tmp", "answer": "x"}])", askFolder,
                    R"(oczekuje start = "/tmp")"},
        FailureCase{"FieldTheDialogLacks", R"([{"dialog": "folder", "titel": "x", "answer": "x"}])",
                    askFolder, R"(okno "folder" nie ma pola "titel")"},
        FailureCase{"AnswersRunOut", R"([{"dialog": "folder", "answer": null}])",
                    [](Dialogs& d) {
                        d.chooseFolder(".");
                        // The file holds a single answer, so this second call finds the list used
                        // up.
                        d.chooseFolder(".");
                    },
                    "zabrakło odpowiedzi: plik ma ich 1"},
        FailureCase{"MissingAnswer", R"([{"dialog": "folder"}])", askFolder, R"(nie ma pola "answer")"},
        FailureCase{"IntegerOutsideBounds", R"([{"dialog": "integer", "answer": 4}])",
                    [](Dialogs& d) { d.askInteger("t", "p", 1, 3); }, "od 1 do 3"},
        FailureCase{"IntegerInEmptyRange", R"([{"dialog": "integer", "answer": 1}])",
                    [](Dialogs& d) { d.askInteger("t", "p", 1, 0); }, "od 1 do 0"},
        FailureCase{"EntryRowOutOfRange", R"([{"dialog": "entry", "answer": {"existing": 2}}])",
                    [](Dialogs& d) {
                        d.chooseEntry({"a", "b"}, "c");
                    },
                    "od 0 do 2"},
        FailureCase{"YesNoNotBoolean", R"([{"dialog": "yesno", "answer": "tak"}])",
                    [](Dialogs& d) { d.askYesNo("t", "q"); }, "true, false lub null"},
        FailureCase{"ConfirmUnknownText", R"([{"dialog": "confirm", "answer": {"nazwa": "x"}}])",
                    [](Dialogs& d) { d.confirmMeasurement({}); }, "name, nameEn i thickness"},
        FailureCase{"NotJson", R"([{"dialog": )", askFolder, "to nie jest poprawny JSON"},
        FailureCase{"NotAList", R"({"dialog": "folder", "answer": null})", askFolder,
                    "oczekiwano listy odpowiedzi"}),
    [](const auto& info) { return info.param.name; });

TEST_F(ScriptedDialogsTest, MissingAnswerFileNamesIt) {
    try {
        // The answer file is read when ScriptedDialogs is built, so a missing file fails the
        // constructor itself.
        ScriptedDialogs dialogs(folder_ / "brak.json");
        FAIL() << "no error";
    } catch (const StageError& error) {
        EXPECT_THAT(error.what(), HasSubstr("brak.json"));
    }
}

TEST_F(ScriptedDialogsTest, TraceHoldsEveryDialogAskedOneJsonLineEach) {
    const fs::path trace = folder_ / "trace.jsonl";
    auto dialogs = withAnswers(R"([{"dialog": "folder", "answer": "out"},
                                   {"dialog": "yesno", "answer": false}])",
                               trace);
    // A folder request records only the start the stage passes; a file request also carries its
    // title, filter pattern and filter label.
    dialogs.chooseFolder("/start");
    dialogs.askYesNo("Tytuł", "Pytanie?");
    // No answer is left for this request, so it throws, yet it still appears as the third trace
    // line.
    EXPECT_THROW(dialogs.openFile(workbookRequest), StageError);
    EXPECT_EQ(readText(trace),
              "{\"dialog\":\"folder\",\"start\":\"/start\"}\n"
              "{\"dialog\":\"yesno\",\"question\":\"Pytanie?\",\"title\":\"Tytuł\"}\n"
              "{\"dialog\":\"file\",\"filter\":\"*.xlsm\",\"filterLabel\":\"Arkusz kalkulacyjny - dane\","
              "\"start\":\"/start\",\"title\":\"Wybierz arkusz\"}\n");
}

// A stage whose trace is a pipe waits for a reader; a signal meanwhile (a child process that ended,
// which Qt notes without restarting the call) must not end the stage.
TEST_F(ScriptedDialogsTest, ASignalWhileTheTraceWaitsForAReaderLeavesTheQuestionToIt) {
    // A FIFO: opening it for writing blocks until a reader opens it, which is the wait the signals
    // are aimed at.
    const fs::path trace = folder_ / "trace";
    ASSERT_EQ(::mkfifo(trace.c_str(), 0600), 0);
    struct sigaction noted {};
    // A handler that does nothing, installed with no flags and so without SA_RESTART: a blocked
    // call it interrupts returns with EINTR instead of being restarted.
    noted.sa_handler = [](int) {};
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGUSR1, &noted, &before), 0);
    auto dialogs = withAnswers(R"([{"dialog": "folder", "answer": "out"}])", trace);
    // pthread_kill aims each signal at this thread, the one that will call chooseFolder below.
    const pthread_t asker = ::pthread_self();
    std::string read;
    std::thread reader([&] {
        // Signals reach the asker, paced so that they find it waiting for this reader; then it reads.
        for (int i = 0; i < 5; ++i) {
            ::pthread_kill(asker, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The non-blocking open and a 50 ms poll under a 5 s deadline keep the reader from hanging
        // if the asker never writes; reading stops at the first newline.
        const int fd = ::open(trace.c_str(), O_RDONLY | O_NONBLOCK);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (fd >= 0 && read.find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd ready{fd, POLLIN, 0};
            char buffer[256];
            if (::poll(&ready, 1, 50) > 0)
                if (const ssize_t got = ::read(fd, buffer, sizeof buffer); got > 0)
                    read.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(fd);
    });
    std::string chosen;
    // Must neither throw nor give up when interrupted; the trace line is written once the reader
    // has opened the pipe.
    EXPECT_NO_THROW(chosen = dialogs.chooseFolder("/start"));
    reader.join();
    ::sigaction(SIGUSR1, &before, nullptr);
    EXPECT_EQ(chosen, (folder_ / "out").string());
    EXPECT_EQ(read, "{\"dialog\":\"folder\",\"start\":\"/start\"}\n");
}

TEST_F(ScriptedDialogsTest, EnvironmentNamesTheAnswerFile) {
    writeFileAtomic(folder_ / "env.json", R"([{"dialog": "folder", "answer": "x"}])");
    ::unsetenv("SONAVEL_TRACE");
    ::setenv("SONAVEL_ANSWERS", (folder_ / "env.json").c_str(), 1);
    // SONAVEL_TRACE is cleared first so the trace does not come from the environment; once
    // SONAVEL_ANSWERS is unset, the same call gives null.
    const auto scripted = scriptedDialogsFromEnvironment();
    ::unsetenv("SONAVEL_ANSWERS");
    ASSERT_NE(scripted, nullptr);
    EXPECT_EQ(scripted->chooseFolder("."), (folder_ / "x").string());
    EXPECT_EQ(scriptedDialogsFromEnvironment(), nullptr);
}

} // namespace
} // namespace sonavel
