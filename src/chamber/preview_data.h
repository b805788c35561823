#pragma once

#include "chamber/measurement_files.h"

#include <filesystem>
#include <string>
#include <vector>

// What the absorption-area preview shows and how a preview process is given it.
namespace sonavel::reverb_chamber {

// One row per empty-chamber measurement, in it one entry per sample measurement, each the band
// values of calculateA for that pairing.
using AbsorptionMatrix = std::vector<std::vector<acoustics::PerBand<double>>>;

AbsorptionMatrix absorptionMatrix(const std::vector<ChamberMeasurement>& empty,
                                  const std::vector<ChamberMeasurement>& samples);

// The label of the line of row i and entry j: "pusta<i+1>, probka<j+1>".
std::string previewLineLabel(std::size_t i, std::size_t j);

// A preview's own copy of its matrix, with the name of the group folder whose measurements it
// pairs with the empty chamber ("probka" or "probkaLudzie"); the name tells pictures apart.
struct PreviewData {
    std::string group;
    AbsorptionMatrix A;

    bool operator==(const PreviewData&) const = default;
};

// The preview file is JSON: {"group": "...", "A": [[[18 numbers], ...], ...]}.
std::string previewFileText(const PreviewData& data);
void writePreviewFile(const std::filesystem::path& path, const PreviewData& data);

// Throws StageError naming the file when it cannot be read or is not such a file.
PreviewData readPreviewFile(const std::filesystem::path& path);

} // namespace sonavel::reverb_chamber
