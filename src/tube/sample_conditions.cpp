/*
 * Collects what each card shows of one sample's method and climate, and writes every sample's
 * Polish and English conditions as tab-separated lines. sampleConditions looks each field up in
 * the card's settings by key and leaves it empty when the key is absent. sampleConditionsTable
 * numbers the pairs from 1 and appends each card's nine texts in a fixed order.
 */
#include "tube/sample_conditions.h"

namespace sonavel {
namespace {

std::string setting(const MappingTable& card, const std::string& key) {
    const auto entry = card.find(key);
    return entry == card.end() ? std::string() : entry->second.value;
}

// A tab or line break left inside a text would shift every later field or split the line, so each
// becomes a blank.
std::string field(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

void append(std::string& line, const SampleConditions& shown) {
    // The order of this list fixes the order of each card's nine columns.
    for (const std::string* text : {&shown.name, &shown.thickness, &shown.tube, &shown.lowest, &shown.highest,
                                    &shown.temperature, &shown.humidity, &shown.labId, &shown.airGap})
        line += '\t' + field(*text);
}

} // namespace

SampleConditions sampleConditions(const measurement& sample, const MappingTable& card) {
    SampleConditions shown;
    shown.name = setting(card, "nazwaUstroju");
    shown.thickness = setting(card, "gruboscProbki");
    shown.tube = setting(card, "tubeSize");
    // With no bands, lowest and highest stay empty, so front and back are never called on an empty
    // vector.
    if (!sample.frequency.empty()) {
        shown.lowest = sample.frequency.front();
        shown.highest = sample.frequency.back();
    }
    shown.temperature = setting(card, "temperatura");
    shown.humidity = setting(card, "wilgotnosc");
    shown.labId = setting(card, "oznaczenieProbki");
    shown.airGap = setting(card, "szczelinaPowietrzna");
    return shown;
}

std::string sampleConditionsTable(const std::vector<std::pair<SampleConditions, SampleConditions>>& samples) {
    std::string table;
    int number = 0;
    for (const auto& [polish, english] : samples) {
        // The first pair gets "1", the second "2", and so on.
        std::string line = std::to_string(++number);
        append(line, polish);
        append(line, english);
        table += line + '\n';
    }
    return table;
}

} // namespace sonavel
