/*
 * Turns a StageRequest into command-line arguments and back again; these are the two halves of how
 * the launcher tells a stage process what to do. The arguments are name-value pairs that start
 * with --stage, and a stage 3 request carries no resource folder.
 */
#include "app/stage_request.h"

#include "platform/stage_end.h"

namespace sonavel {

std::vector<std::string> stageArguments(const StageRequest& request) {
    // For example, a stage 2 request with resources "res" gives --stage 2 --kind <kind argument>
    // --resources res.
    std::vector<std::string> arguments{"--stage", std::to_string(request.stage), "--kind",
                                       std::string(kindTexts(request.kind).argument)};
    if (request.stage != 3) {
        arguments.emplace_back("--resources");
        arguments.push_back(request.resources);
    }
    return arguments;
}

std::optional<StageRequest> parseStageArguments(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments.front() != "--stage")
        return std::nullopt;
    // Names and values come in pairs, so an odd count is rejected: "--stage 2 --kind" has three
    // items and reports --kind as the name with no value.
    if (arguments.size() % 2 != 0)
        throw StageError("niepełne argumenty procesu etapu: brak wartości po " + arguments.back());

    StageRequest request;
    bool kindGiven = false;
    bool resourcesGiven = false;
    // Names may repeat, and the last value wins; after the leading --stage, they may come in any
    // order.
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        const std::string& name = arguments[i];
        const std::string& value = arguments[i + 1];
        if (name == "--stage") {
            if (value != "1" && value != "2" && value != "3")
                throw StageError("nieznany etap \"" + value + "\" (dozwolone: 1, 2, 3)");
            // value is already known to be "1", "2" or "3", so subtracting '0' gives the stage
            // number.
            request.stage = value[0] - '0';
        } else if (name == "--kind") {
            const auto kind = kindFromArgument(value);
            if (!kind)
                throw StageError("nieznany rodzaj pomiaru \"" + value + "\" (dozwolone: tube, chamber)");
            request.kind = *kind;
            kindGiven = true;
        } else if (name == "--resources") {
            request.resources = value;
            resourcesGiven = true;
        } else {
            throw StageError("nieznany argument procesu etapu: " + name);
        }
    }
    if (!kindGiven)
        throw StageError("proces etapu nie otrzymał rodzaju pomiaru (--kind)");
    // The stage check relies on request.stage having been set, which it is, because the first
    // argument is always --stage.
    if (request.stage != 3 && !resourcesGiven)
        throw StageError("etap " + std::to_string(request.stage) + " wymaga folderu zasobów (--resources)");
    return request;
}

} // namespace sonavel
