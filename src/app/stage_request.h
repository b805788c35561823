#pragma once

#include "app/kinds.h"

#include <optional>
#include <string>
#include <vector>

namespace sonavel {

// What a stage process is told: the kind, the stage (1, 2 or 3) and, for stages 1 and 2, the
// kind's resource folder.
struct StageRequest {
    Kind kind = Kind::ImpedanceTube;
    int stage = 1;
    std::string resources;

    bool operator==(const StageRequest&) const = default;
};

// The command-line arguments that start a stage process for the request.
std::vector<std::string> stageArguments(const StageRequest& request);

// The request carried by a process's arguments (without the program name); nothing when they do
// not start with "--stage", i.e. the process is the launcher. Throws StageError for a malformed
// stage request.
std::optional<StageRequest> parseStageArguments(const std::vector<std::string>& arguments);

} // namespace sonavel
