#pragma once

#include "app/kinds.h"
#include "app/stage_request.h"

#include <memory>
#include <string>

namespace sonavel {

// A kind's report generator as the launcher and the stage processes see it: stage 2 runs `main`
// with the resource folder, stage 3 runs `add_results_do_db`.
class GeneratorObject {
public:
    virtual ~GeneratorObject() = default;
    virtual void main(const std::string& path) = 0;
    virtual void add_results_do_db() = 0;
};

// A fresh generator object of the kind, holding the kind's default tables.
std::unique_ptr<GeneratorObject> makeGenerator(Kind kind);

// Stage 1 of a kind: prepares the files, working in the given folder.
using PreparationOperation = void (*)(const std::string& path);
PreparationOperation preparationOperation(Kind kind);

// Runs the requested stage in this process from a fresh generator: 0 after a normal end or a
// cancel, 1 after an error report.
int dispatchStage(const StageRequest& request);

} // namespace sonavel
