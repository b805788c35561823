/*
 * Computes the values that a chamber template's formulas would produce for a chosen empty/sample
 * pair, so they can be written together with the measured inputs. It returns nothing when no input
 * map exists. Otherwise it reads the pressure, volume and sample area through the map and runs the
 * acoustics computation. It then lists the input assignments followed by the expected result
 * cells, skipping results that land on an input cell and, when the template holds no sample area,
 * results that need one.
 */
#include "chamber/template_fill.h"

#include "acoustics/acoustics_error.h"
#include "acoustics/chamber_results.h"
#include "chamber/result_cells.h"
#include "chamber/template_inputs.h"
#include "platform/stage_end.h"
#include "workbook/workbook.h"

#include <algorithm>
#include <set>
#include <system_error>

namespace sonavel::reverb_chamber {
namespace {

namespace ac = acoustics;
namespace fs = std::filesystem;

// The formulas cannot use an area of zero; without the operator's area the results that depend on
// it are left to the spreadsheet, and this stand-in only lets the others be computed.
constexpr double standInArea = 1.0;

// Both rooms get the same static pressure. Only the temperature and humidity differ between them.
ac::RoomMeasurement room(const ChamberMeasurement& measurement, double pressure) {
    return {measurement.reverbTimes, {measurement.temperature, measurement.humidity, pressure}};
}

} // namespace

std::optional<TemplateFill> templateFill(const fs::path& templatePath, const ChamberMeasurement& empty,
                                         const ChamberMeasurement& sample) {
    const fs::path mapPath = inputMapPathFor(templatePath);
    // The error_code overload keeps a failed existence check from throwing; such a failure is
    // treated like a missing map.
    std::error_code ec;
    if (!fs::exists(mapPath, ec))
        return std::nullopt;
    InputMap map;
    std::optional<Workbook> book;
    // Errors from the map and from the workbook both become one StageError with the underlying
    // message appended. The map is loaded first, so a bad map is reported even when the template
    // would also fail to open.
    try {
        map = loadInputMap(mapPath);
        book = openWorkbook(templatePath);
    } catch (const std::exception& error) {
        throw StageError(std::string("nie można przygotować arkusza wyników: ") + error.what());
    }

    // A missing, non-numeric or non-positive cell falls back to the default. The volume falls back
    // the same way to ac::chamberVolume.
    const double pressure = positiveSetting(*book, map.pressure).value_or(ac::referencePressure);
    // Kept as an optional because its presence decides withArea below, while the computation uses
    // standInArea when it is absent.
    const auto area = positiveSetting(*book, map.sampleArea);
    const ac::ChamberSetup setup{positiveSetting(*book, map.volume).value_or(ac::chamberVolume),
                                 area.value_or(standInArea), workbookDlaScale(*book)};
    const ac::RoomMeasurement emptyRoom = room(empty, pressure);
    const ac::RoomMeasurement sampleRoom = room(sample, pressure);
    ac::ChamberResults results;
    // Only AcousticsError is rethrown, naming the template and both time files; other exceptions
    // pass through unchanged.
    try {
        results = ac::computeChamberResults(emptyRoom, sampleRoom, setup);
    } catch (const ac::AcousticsError& error) {
        throw StageError("nie można obliczyć wyników do arkusza " + templatePath.filename().string() +
                         " z plików " + empty.timeFilePath + " i " + sample.timeFilePath + ": " +
                         error.what());
    }

    InputValues values;
    // Copies only times and climate into values. Pressure, volume and sample area stay empty, so
    // inputAssignments writes no settings cells here.
    for (const auto& [measurement, inputs] :
         {std::pair{&emptyRoom, &values.empty}, {&sampleRoom, &values.withSample}}) {
        inputs->reverbTimes = measurement->reverbTimes;
        inputs->temperature = measurement->climate.temperature;
        inputs->humidity = measurement->climate.relativeHumidity;
    }
    TemplateFill fill{inputAssignments(map, values), area.has_value()};
    // A template may take a measurement straight into a cell that the report reads (T₁ in D51).
    std::set<std::pair<std::string, std::string>> inputs;
    for (const CellAssignment& input : fill.cells)
        inputs.emplace(input.sheet, input.cell);
    for (ExpectedCell& cell : expectedResultCells(emptyRoom, sampleRoom, results)) {
        // The inputs come first in fill.cells and the surviving results are appended after them.
        if ((cell.needsArea && !fill.withArea) || inputs.contains({cell.sheet, cell.cell}))
            continue;
        // An expected value is either a double or a string and is rewrapped as a CellValue of the
        // same kind. The cell name is moved out because the expected list is a temporary.
        CellValue value = std::holds_alternative<double>(cell.value)
                              ? CellValue(std::get<double>(cell.value))
                              : CellValue(std::get<std::string>(cell.value));
        fill.cells.push_back({cell.sheet, std::move(cell.cell), std::move(value)});
    }
    return fill;
}

} // namespace sonavel::reverb_chamber
