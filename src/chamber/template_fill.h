#pragma once

#include "chamber/measurement_files.h"
#include "workbook/xlsx_writer.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace sonavel::reverb_chamber {

// What stage 1 writes into its copy of a computing template: the chosen pair's reverberation times,
// temperatures and humidities in the input cells that the template's input map names, and every
// result cell's value as the formulas' cached result, so that the workbook shows and holds the
// results before a spreadsheet application has recalculated it.
struct TemplateFill {
    std::vector<CellAssignment> cells;
    // The template held the sample area (DANE B11), so every result was computed; otherwise only
    // those that do not depend on it (T, A, the climate) have values until the operator types it.
    bool withArea = false;
};

// Nothing when no input map lies beside the template ("resultsSheet.inputs.json" beside
// "resultsSheet.xlsm"): a laboratory's own template is copied as it is. The static pressure, the
// chamber volume and the sample area come from the template's cells named by the map (101.325 kPa
// and 180.4 m³ when the map names none), the DLα category edition from sheet "DLa" J29. Throws
// StageError naming the map or the template when either cannot be read or the pair cannot be
// computed.
std::optional<TemplateFill> templateFill(const std::filesystem::path& templatePath,
                                         const ChamberMeasurement& empty, const ChamberMeasurement& sample);

} // namespace sonavel::reverb_chamber
