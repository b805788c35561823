#pragma once

#include <optional>
#include <string_view>

namespace sonavel {

// The two measurement kinds of the laboratory.
enum class Kind { ImpedanceTube, ReverbChamber };

struct KindTexts {
    std::string_view button;            // the kind's button in the main window
    std::string_view windowText;        // title and label of its stage window
    std::string_view resourceSubfolder; // appended to the application folder
    std::string_view argument;          // how a stage process is told the kind
};

const KindTexts& kindTexts(Kind kind);

// The kind named by a stage process argument; nothing for an unknown name.
std::optional<Kind> kindFromArgument(std::string_view argument);

} // namespace sonavel
