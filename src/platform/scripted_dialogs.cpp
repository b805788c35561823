/*
 * Stands in for the interactive dialogs during unattended runs. Each dialog call builds a JSON
 * request and hands it to next(). next() first appends the request to the optional trace file,
 * then takes the answer at position_ and checks that its "dialog" and every other stated field
 * match the request. Only then is the "answer" returned, and the calling method checks its shape
 * (path, list, boolean, bounded integer, object or entry choice). Answers are used strictly in
 * order and position_ only grows. Any mismatch, missing answer or wrong shape throws StageError
 * through fail(), naming the answer file.
 */
#include "platform/scripted_dialogs.h"

#include "platform/file_descriptor.h"
#include "platform/files.h"
#include "platform/stage_end.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <nlohmann/json.hpp>

namespace sonavel {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Fields of this object are what an answer entry may require, e.g. {"title": "..."} or {"filter":
// "*.jpg"}.
json fileRequest(std::string_view dialog, const FileRequest& request) {
    return {{"dialog", dialog},
            {"title", request.title},
            {"filter", request.filter.pattern},
            {"filterLabel", request.filter.label},
            {"start", request.startFolder}};
}

// Positions are zero-based inside and one-based in messages: position 0 gives "odpowiedź nr 1".
std::string ordinal(std::size_t position) {
    return "odpowiedź nr " + std::to_string(position + 1);
}

} // namespace

// answerFile_ is made absolute before baseFolder_ is taken from it, so a bare file name still
// gives a real folder. This depends on answerFile_ being declared before baseFolder_.
ScriptedDialogs::ScriptedDialogs(const fs::path& answerFile, fs::path traceFile)
    : answerFile_(fs::absolute(answerFile)), baseFolder_(answerFile_.parent_path()),
      traceFile_(std::move(traceFile)), answers_(std::make_unique<json>()) {
    std::string text;
    try {
        text = readText(answerFile_);
    } catch (const FileError& error) {
        throw StageError(std::string("plik odpowiedzi: ") + error.what());
    }
    try {
        *answers_ = json::parse(text);
    } catch (const json::parse_error& error) {
        // fail() prefixes the answer file's path, so the parser's message tells which file is
        // broken.
        fail(std::string("to nie jest poprawny JSON: ") + error.what());
    }
    if (!answers_->is_array())
        fail("oczekiwano listy odpowiedzi [ {...}, ... ]");
}

ScriptedDialogs::~ScriptedDialogs() = default;

// Every message about the answer file passes through here, so all of them name the file in the
// same way.
void ScriptedDialogs::fail(const std::string& message) const {
    throw StageError("plik odpowiedzi " + answerFile_.string() + ": " + message);
}

void ScriptedDialogs::trace(const json& request) const {
    if (traceFile_.empty())
        return;
    // One request per line, so a reader can take the trace line by line.
    const std::string line = request.dump() + '\n';
    // A trace may be a pipe whose reader takes a question and goes: opening it waits for a reader, and a
    // reader that went between the opening and the writing gets the line on its next coming, instead of
    // the broken pipe ending the stage.
    for (;;) {
        // A signal (a child process that ended) may cut the wait for a reader short: the wait goes on.
        FileDescriptor out;
        // The open may block until a pipe has a reader; an EINTR from a signal only repeats the
        // open.
        do
            out = FileDescriptor(::open(traceFile_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
        while (!out && errno == EINTR);
        if (!out)
            throw StageError("nie można otworzyć pliku śladu okien " + traceFile_.string() + ": " +
                             std::strerror(errno));
        sigset_t brokenPipe;
        sigemptyset(&brokenPipe);
        sigaddset(&brokenPipe, SIGPIPE);
        sigset_t before;
        // With SIGPIPE blocked, writing to a pipe without a reader returns EPIPE instead of ending
        // the process.
        pthread_sigmask(SIG_BLOCK, &brokenPipe, &before);
        const int error = writeAll(out.get(), line);
        if (error == EPIPE) {
            // The SIGPIPE raised by the failed write stays pending while blocked; a zero-timeout
            // sigtimedwait consumes it so that restoring the mask does not deliver it.
            const timespec now{};
            sigtimedwait(&brokenPipe, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        // After EPIPE the loop reopens the trace, waiting for the next reader, and writes the same
        // line again.
        if (error == 0)
            return;
        if (error != EPIPE)
            throw StageError("nie można dopisać do pliku śladu okien " + traceFile_.string() + ": " +
                             std::strerror(error));
    }
}

json ScriptedDialogs::next(const json& request) {
    // The request is traced before any check, so the trace also shows the request that made the
    // stage fail.
    trace(request);
    const std::string asked = request.dump();
    if (position_ >= answers_->size())
        fail("zabrakło odpowiedzi: plik ma ich " + std::to_string(answers_->size()) +
             ", a etap pyta o kolejne okno " + asked);
    // position_ advances before the entry is checked; a failing entry throws, so the advance never
    // leads to a later answer being used.
    const std::size_t position = position_++;
    const json& entry = (*answers_)[position];
    if (!entry.is_object() || !entry.contains("dialog") || !entry["dialog"].is_string())
        fail(ordinal(position) + " nie jest obiektem z polem \"dialog\"");
    // Entry and request are both JSON strings here, so this compares the dialog names exactly.
    if (entry["dialog"] != request["dialog"])
        fail(ordinal(position) + " dotyczy okna \"" + entry["dialog"].get<std::string>() +
             "\", a etap pyta o okno " + asked);
    if (!entry.contains("answer"))
        fail(ordinal(position) + " nie ma pola \"answer\" (null oznacza anulowanie)");
    // Every other field states what the request must hold, so a stage that asks the wrong
    // question fails instead of taking an answer meant for another dialog.
    for (const auto& [key, expected] : entry.items()) {
        // "comment" is free text for whoever writes the answer file and is never compared.
        if (key == "dialog" || key == "answer" || key == "comment")
            continue;
        if (!request.contains(key))
            fail(ordinal(position) + ": okno \"" + request["dialog"].get<std::string>() +
                 "\" nie ma pola \"" + key + "\"");
        if (request[key] != expected)
            fail(ordinal(position) + " oczekuje " + key + " = " + expected.dump() + ", a etap pyta o okno " +
                 asked);
    }
    // A null answer is returned like any other; each caller decides what null means (cancel, No,
    // empty list).
    return entry["answer"];
}

// Null gives an empty string, the cancelled result. A relative path counts from the answer file's
// folder: with /data/run/answers.json, "photos/a.jpg" gives /data/run/photos/a.jpg and "../x.jpg"
// gives /data/x.jpg.
std::string ScriptedDialogs::resolvePath(const json& answer, std::string_view what) const {
    if (answer.is_null())
        return {};
    if (!answer.is_string())
        fail("odpowiedź dla okna \"" + std::string(what) +
             "\" musi być ścieżką lub null, jest: " + answer.dump());
    const fs::path path(answer.get<std::string>());
    // An empty string stays empty, and an absolute path is used as written without normalising.
    if (path.empty() || path.is_absolute())
        return path.string();
    return (baseFolder_ / path).lexically_normal().string();
}

std::string ScriptedDialogs::openFile(const FileRequest& request) {
    return resolvePath(next(fileRequest("file", request)), "file");
}

std::vector<std::string> ScriptedDialogs::openFiles(const FileRequest& request) {
    const json answer = next(fileRequest("files", request));
    std::vector<std::string> paths;
    // A cancelled multi-file chooser yields no paths rather than an error.
    if (answer.is_null())
        return paths;
    if (!answer.is_array())
        fail("odpowiedź dla okna \"files\" musi być listą ścieżek lub null, jest: " + answer.dump());
    // Each element goes through resolvePath, so a null element becomes an empty string and a
    // non-string element fails the stage.
    for (const json& path : answer)
        paths.push_back(resolvePath(path, "files"));
    return paths;
}

std::string ScriptedDialogs::chooseFolder(const std::string& startFolder) {
    return resolvePath(next({{"dialog", "folder"}, {"start", startFolder}}), "folder");
}

bool ScriptedDialogs::askYesNo(const std::string& title, const std::string& question) {
    return yesNo({{"dialog", "yesno"}, {"title", title}, {"question", question}});
}

bool ScriptedDialogs::askYesNoDefaultNo(const std::string& title, const std::string& question) {
    return yesNo({{"dialog", "yesno"}, {"title", title}, {"question", question}, {"default", "Nie"}});
}

bool ScriptedDialogs::yesNo(const json& request) {
    const json answer = next(request);
    // A null answer counts as No for both yes/no dialogs.
    if (answer.is_null())
        return false;
    if (!answer.is_boolean())
        fail("odpowiedź dla okna \"yesno\" musi być true, false lub null, jest: " + answer.dump());
    return answer.get<bool>();
}

std::optional<int> ScriptedDialogs::askInteger(const std::string& title, const std::string& prompt, int min,
                                               int max) {
    const json answer =
        next({{"dialog", "integer"}, {"title", title}, {"prompt", prompt}, {"min", min}, {"max", max}});
    if (answer.is_null())
        return std::nullopt;
    // The real dialog accepts nothing outside the bounds, so neither does the script.
    if (!answer.is_number_integer() || answer.get<long long>() < min || answer.get<long long>() > max)
        fail("odpowiedź dla okna \"integer\" musi być liczbą całkowitą od " + std::to_string(min) + " do " +
             std::to_string(max) + " lub null, jest: " + answer.dump());
    return answer.get<int>();
}

std::optional<MeasurementTexts> ScriptedDialogs::confirmMeasurement(const MeasurementTexts& proposed) {
    const json answer = next({{"dialog", "confirm"},
                              {"name", proposed.name},
                              {"nameEn", proposed.nameEn},
                              {"thickness", proposed.thickness}});
    if (answer.is_null())
        return std::nullopt;
    if (!answer.is_object())
        fail("odpowiedź dla okna \"confirm\" musi być obiektem lub null, jest: " + answer.dump());
    // Fields that the answer leaves out keep the proposed text: {"thickness": "2 mm"} changes only
    // the thickness.
    MeasurementTexts confirmed = proposed;
    for (const auto& [key, value] : answer.items()) {
        std::string* field = key == "name"        ? &confirmed.name
                             : key == "nameEn"    ? &confirmed.nameEn
                             : key == "thickness" ? &confirmed.thickness
                                                  : nullptr;
        // An unknown key or a non-string value rejects the whole answer, not only that field.
        if (field == nullptr || !value.is_string())
            fail("odpowiedź dla okna \"confirm\" zna tylko teksty name, nameEn i thickness, jest: " +
                 answer.dump());
        *field = value.get<std::string>();
    }
    return confirmed;
}

EntryChoice ScriptedDialogs::chooseEntry(const std::vector<std::string>& rows, const std::string& newEntry) {
    const json answer = next({{"dialog", "entry"}, {"rows", rows}, {"new", newEntry}});
    if (answer.is_null())
        return {};
    // For a new entry the index carries no meaning and is 0.
    if (answer == "new")
        return {EntryChoice::Kind::New, 0};
    // The index must be an unsigned integer below the row count: with 3 rows, {"existing": 2} is
    // accepted and {"existing": 3} or {"existing": -1} fails.
    if (answer.is_object() && answer.size() == 1 && answer.contains("existing") &&
        answer["existing"].is_number_unsigned() && answer["existing"].get<std::size_t>() < rows.size())
        return {EntryChoice::Kind::Existing, answer["existing"].get<std::size_t>()};
    fail("odpowiedź dla okna \"entry\" musi być \"new\", {\"existing\": numer wiersza od 0 do " +
         std::to_string(rows.size()) + " wyłącznie} lub null, jest: " + answer.dump());
}

// An unset or empty SONAVEL_ANSWERS yields null, which leaves the caller to use its own dialogs; a
// file that cannot be read throws from the constructor.
std::unique_ptr<Dialogs> scriptedDialogsFromEnvironment() {
    const char* answers = std::getenv("SONAVEL_ANSWERS");
    if (answers == nullptr || *answers == '\0')
        return nullptr;
    const char* trace = std::getenv("SONAVEL_TRACE");
    return std::make_unique<ScriptedDialogs>(answers, trace != nullptr ? fs::path(trace) : fs::path());
}

} // namespace sonavel
