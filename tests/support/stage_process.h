#pragma once

// Real stage and launcher processes of the built executable: their arguments, environments, resource
// folders and answers.

#include "support/child_process.h"
#include "support/temp_folder.h"

#include <QProcessEnvironment>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace sonavel::e2e {

inline const std::filesystem::path tubeResources =
    std::filesystem::path(SONAVEL_BIN_DIR) / "reports/impedanceTubeAbs";
// The laboratory profile the report tests expect unless they name another.
inline const std::filesystem::path fixtureLabProfile =
    std::filesystem::path(SONAVEL_FIXTURES_DIR) / "lab-profile";

using test::ChildProcess;
using test::Finished;
using test::ProcessStart;
using test::TempFolder;

// The environment of a machine without a display: a stage with an answer file must still run.
QProcessEnvironment headlessEnvironment(const std::map<QString, QString>& extra = {});

// An environment whose lualatex, found first on PATH in `folder`, is a script that runs `before`
// (with the engine's arguments in "$@"), then the real engine.
std::map<QString, QString> engineWrapper(const std::filesystem::path& folder, const std::string& before);

// The same with the stub engine (support/stub_lualatex.py) in place of the real one: for tests of control
// flow, locks, names and faults, where what TeX makes of the templates does not matter.
std::map<QString, QString> stubEngine(const std::filesystem::path& folder, const std::string& before = "");

// An unattended stage's environment: no display, the answers from `answers`, the fixture laboratory
// profile unless `extra` names another, and whatever else `extra` sets.
QProcessEnvironment answeredEnvironment(const std::filesystem::path& answers,
                                        std::map<QString, QString> extra = {});

// The arguments of a stage of one kind ("tube", "chamber"); stage 3 has no resource folder.
QStringList stageArguments(const QString& kind, int stage, const std::filesystem::path& resources);
QStringList tubeStage(int stage, const std::filesystem::path& resources);
QStringList chamberStage(int stage, const std::filesystem::path& resources);

// A copy of the tube resource folder laid beside the executable, so that a test may change it.
std::filesystem::path copyTubeResources(const std::filesystem::path& into);

// A private copy of the resource folders laid beside the executable (`into`/reports), so that a
// stage run leaves the build's lastPath.txt alone; returns the folder of `kind` ("reverbChamberAbs"),
// which starts without a lastPath.txt.
std::filesystem::path copyAllResources(const std::filesystem::path& into, const std::string& kind);

// A JSON string literal of a path or text, for answer files written by hand.
std::string quoted(const std::string& text);

// Answers through a named pipe: the stage waits for them, blocked in a real stage, until the test
// writes them. Stops waiting for a reader once `readerEnded` says the reader is gone without having
// opened the pipe. Failures are test failures (call them under ASSERT_NO_FATAL_FAILURE).
void makeAnswerPipe(const std::filesystem::path& path);
void feedAnswerPipe(const std::filesystem::path& path, const std::string& answers,
                    const std::function<bool()>& readerEnded);
void feedAnswerPipe(const std::filesystem::path& path, const std::string& answers, ChildProcess& reader);

} // namespace sonavel::e2e
