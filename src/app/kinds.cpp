/*
 * Maps each measurement kind to its fixed button text, window text, resource subfolder and process
 * argument, and finds a kind from that argument.
 */
#include "app/kinds.h"

namespace sonavel {

const KindTexts& kindTexts(Kind kind) {
    static const KindTexts tube{"Rura impedancyjna", "Generuj raporty z rury impedancyjnej",
                                "/reports/impedanceTubeAbs", "tube"};
    static const KindTexts chamber{"Komora pogłosowa", "Generuj raporty z komory pogłosowej",
                                   "/reports/reverbChamberAbs", "chamber"};
    // Any kind other than ImpedanceTube gets the chamber texts.
    return kind == Kind::ImpedanceTube ? tube : chamber;
}

std::optional<Kind> kindFromArgument(std::string_view argument) {
    for (Kind kind : {Kind::ImpedanceTube, Kind::ReverbChamber})
        if (kindTexts(kind).argument == argument)
            return kind;
    return std::nullopt;
}

} // namespace sonavel
