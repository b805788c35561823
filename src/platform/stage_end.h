#pragma once

#include <exception>
#include <functional>
#include <stdexcept>

namespace sonavel {

// Thrown to end a stage normally before its last step (a cancelled chooser, after its log line).
// The stage process then exits with 0; no error report is printed.
class StageEnded : public std::exception {
public:
    const char* what() const noexcept override { return "stage ended"; }
};

// An error with a message meant for the operator; any other std::exception is reported the same way.
class StageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs one stage: 0 after a normal end or a StageEnded, 1 after an error report.
int runStage(const std::function<void()>& stage);

} // namespace sonavel
