#pragma once

#include "model/mapping_table.h"
#include "model/tube_sample.h"

#include <string>
#include <utility>
#include <vector>

namespace sonavel {

// The method and climate of one sample as one of its cards shows them.
struct SampleConditions {
    std::string name;        // the card's sample name
    std::string thickness;   // mm, "-" when none was given
    std::string tube;        // the card's tube word: "Large", "Small", "Combined" or another text
    std::string lowest;      // first band of the sample's data rows, Hz
    std::string highest;     // last band, Hz
    std::string temperature; // °C, as the card prints it
    std::string humidity;    // %, as the card prints it
    std::string labId;       // the laboratory's identification of the item
    std::string airGap;      // mm behind the sample, "0" for none; empty when not stated

    bool operator==(const SampleConditions&) const = default;
};

// The report folder's file of every sample's conditions, read by the main report.
inline constexpr const char* sampleConditionsFile = "sampleConditions.tsv";

// The conditions of a sample from the settings of its card.
SampleConditions sampleConditions(const measurement& sample, const MappingTable& card);

// One line per sample, in order: its number, then the Polish card's name, thickness, tube, lowest and
// highest band, temperature, humidity, laboratory identification and air gap, then the same nine of the
// English card; fields separated by tabs
// (a tab or line break inside a text becomes a blank), every text as it stands.
std::string sampleConditionsTable(const std::vector<std::pair<SampleConditions, SampleConditions>>& samples);

} // namespace sonavel
