/*
 * Builds the list of result cells a chamber results workbook should hold, each with the value
 * recomputed from the measurements, and supplies helpers that read and print numbers the way the
 * report does. expectedResultCells walks the band table, the climate cells, the octave weighting
 * table and the rating and DLα cells in a fixed layout. It turns each recomputed quantity into an
 * ExpectedCell with its sheet, address, group, agreement rule and precision. workbookNumber and
 * workbookDlaScale read the inputs a caller needs before computing the results, and reportText
 * defines the printed form that Printed cells are compared by.
 */
#include "chamber/result_cells.h"

#include "chamber/instrument_patterns.h"
#include "chamber/mapping_tables.h"
#include "chamber/result_tables.h"
#include "core/text_rules.h"
#include "workbook/cell.h"
#include "workbook/xlsx_values.h"

#include <cmath>

namespace sonavel::reverb_chamber {
namespace {

namespace ac = acoustics;

// How closely a measurement input in the workbook must follow the files: the reports print T to
// 0.01 s and the climate to 0.1. Results must print as the recomputed ones do.
constexpr double frequencyTolerance = 1e-6;
// Half of the 0.01 s the reports print, so a workbook T within 0.005 s of the file's value passes;
// for example, 1.234 against 1.23 differs by 0.004.
constexpr double timeTolerance = 0.005;
// Half of the 0.1 the climate is printed to, used the same way as the time tolerance.
constexpr double climateTolerance = 0.05;

// The decimals the report prints: αs, αp, the curve and αw to 0.01, A to 0.1 m², DLα whole.
constexpr int coefficientDecimals = 2;
constexpr int areaDecimals = 1;
// A negative decimal count selects reportText's branch that prints whole numbers without a
// fraction and others in shortest form; only DLα uses it.
constexpr int asItStands = -1;

using namespace result_layout;

std::string cellAt(std::size_t row, std::size_t column) {
    return cellName(row, column);
}

std::string band(std::size_t index) {
    // Label for messages only: the band's nominal frequency followed by " Hz".
    return std::to_string(ac::nominalFrequencies[index]) + " Hz";
}

std::string octave(std::size_t index) {
    return std::to_string(ac::octaveFrequencies[index]) + " Hz";
}

} // namespace

// A missing sheet or unparsable reference gives nothing before any cell is read; a text cell is
// accepted when parseDecimal reads it as a number.
std::optional<double> workbookNumber(const Workbook& book, std::string_view sheet, std::string_view cell) {
    const Sheet* found = book.findSheet(sheet);
    const auto place = parseCellReference(cell);
    if (found == nullptr || !place)
        return std::nullopt;
    const Cell& value = found->cell(place->row, place->col);
    if (value.type == CellType::Number)
        return value.number;
    if (value.type == CellType::Text)
        return parseDecimal(value.text);
    return std::nullopt;
}

// With decimals ≥ 0 the value is printed fixed. Otherwise an integral value below 1e15 in
// magnitude prints with no fraction (10.0 gives "10"), and any other value goes to shortest text
// (10.4 gives "10.4").
std::string reportText(double value, int decimals) {
    std::string text;
    if (decimals >= 0)
        text = printfFixed(value, decimals);
    else if (value == std::floor(value) && std::fabs(value) < 1e15)
        text = printfFixed(value, 0);
    else
        text = shortestNumberText(value);
    // A text made only of '-', '0' and '.' is a negative zero after rounding: -0.004 with 2
    // decimals prints "-0.00" and becomes "0.00", so it matches a workbook that prints 0.00.
    if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return text;
}

acoustics::DlaScale workbookDlaScale(const Workbook& book) {
    // As the workbook's formula compares it: only the number 1997 chooses the older edition.
    const Sheet* sheet = book.findSheet(chamberSheetDLa);
    const auto place = parseCellReference(dlaEditionCell);
    // Only a number cell equal to olderDlaEdition counts; the text "1997", an empty cell or a
    // missing sheet all choose the 2012 scale.
    const bool older = sheet != nullptr && place &&
                       sheet->cell(place->row, place->col).type == CellType::Number &&
                       sheet->cell(place->row, place->col).number == olderDlaEdition;
    return older ? acoustics::DlaScale::En1793_1997 : acoustics::DlaScale::En1793_2012;
}

std::vector<ExpectedCell> expectedResultCells(const ac::RoomMeasurement& empty,
                                              const ac::RoomMeasurement& withSample,
                                              const ac::ChamberResults& results) {
    std::vector<ExpectedCell> cells;
    // Appends in ExpectedCell's member order; shown defaults to true, so only the 125 Hz curve
    // cell passes false.
    const auto number = [&](const char* sheet, std::string cell, std::string quantity, ResultGroup group,
                            bool needsArea, double value, Agreement agreement, double tolerance, int decimals,
                            bool shown = true) {
        cells.push_back({sheet, std::move(cell), std::move(quantity), group, needsArea, shown, value,
                         agreement, tolerance, decimals});
    };
    // Text cells are always shown and marked as needing the area; tolerance and decimals are
    // unused for them.
    const auto text = [&](const char* sheet, std::string cell, std::string quantity, ResultGroup group,
                          std::string value) {
        cells.push_back({sheet, std::move(cell), std::move(quantity), group, true, true, std::move(value),
                         Agreement::Text, 0.0, 0});
    };
    const char* calc = chamberSheetObliczenia;
    const char* rating = chamberSheetWskaznik;

    for (std::size_t k = 0; k < ac::bandCount; ++k) {
        // Three consecutive bands make one octave: bands 0–2 map to octave 0 and band 5 to octave
        // 1. Each band row's αp and octave area cells therefore repeat their octave's value three
        // times.
        const std::size_t octaveOfBand = k / 3;
        number(calc, cellAt(emptyTimesRow + k, frequencyColumn), "f, pasmo " + band(k),
               ResultGroup::BandTable, false, ac::nominalFrequencies[k], Agreement::Within,
               frequencyTolerance, 0);
        // The 3 decimals only format messages, because a Within cell is judged by its tolerance.
        number(calc, cellAt(emptyTimesRow + k, timeColumn), "T₁ pustej komory, " + band(k),
               ResultGroup::BandTable, false, empty.reverbTimes[k], Agreement::Within, timeTolerance, 3);
        number(calc, cellAt(sampleTimesRow + k, timeColumn), "T₂ z próbką, " + band(k),
               ResultGroup::BandTable, false, withSample.reverbTimes[k], Agreement::Within, timeTolerance, 3);
        // αs depends on the sample area, so the cell is marked needsArea and compared by its
        // printed two-decimal text.
        number(calc, cellAt(resultRow + k, alphaSColumn), "αs, " + band(k), ResultGroup::AlphaBands, true,
               results.alphaS[k], Agreement::Printed, 0.0, coefficientDecimals);
        number(calc, cellAt(resultRow + k, alphaPColumn), "αp oktawy " + octave(octaveOfBand),
               ResultGroup::AlphaBands, true, results.alphaP[octaveOfBand].value(), Agreement::Printed, 0.0,
               coefficientDecimals);
        // The absorption area A is marked as not needing the sample area, unlike αs and αp.
        number(calc, cellAt(resultRow + k, areaColumn), "A, " + band(k), ResultGroup::AreaBands, false,
               results.sampleAbsorption[k], Agreement::Printed, 0.0, areaDecimals);
        number(calc, cellAt(resultRow + k, octaveAreaColumn), "A oktawy " + octave(octaveOfBand),
               ResultGroup::AreaBands, false, results.octaveAbsorption[octaveOfBand], Agreement::Printed, 0.0,
               areaDecimals);
    }

    // The climate cells sit at fixed addresses outside result_layout.
    number(calc, "C83", "temperatura, pusta komora", ResultGroup::Climate, false, empty.climate.temperature,
           Agreement::Within, climateTolerance, 2);
    number(calc, "D83", "temperatura, komora z próbką", ResultGroup::Climate, false,
           withSample.climate.temperature, Agreement::Within, climateTolerance, 2);
    number(calc, "C91", "wilgotność, pusta komora", ResultGroup::Climate, false,
           empty.climate.relativeHumidity, Agreement::Within, climateTolerance, 2);
    number(calc, "D91", "wilgotność, komora z próbką", ResultGroup::Climate, false,
           withSample.climate.relativeHumidity, Agreement::Within, climateTolerance, 2);

    const ac::WeightedAbsorption& weighted = results.weighted;
    for (std::size_t o = 0; o < ac::octaveCount; ++o) {
        number(rating, cellAt(octaveRow + o, frequencyColumn), "f, oktawa " + octave(o),
               ResultGroup::AlphaWTable, false, ac::octaveFrequencies[o], Agreement::Within,
               frequencyTolerance, 0);
        number(rating, cellAt(octaveRow + o, weightingAlphaPColumn), "αp, " + octave(o),
               ResultGroup::AlphaWTable, true, results.alphaP[o].value(), Agreement::Printed, 0.0,
               coefficientDecimals);
        // The curve is defined from 250 Hz; at 125 Hz the workbooks repeat its 250 Hz value.
        const std::size_t curve = o == 0 ? 0 : o - 1;
        // Octave o reads curve entry o−1, so octave 1 reads entry 0. Octave 0 reuses entry 0 with
        // shown false, so the check never compares it.
        number(rating, cellAt(octaveRow + o, curveColumn), "przesunięta krzywa odniesienia, " + octave(o),
               ResultGroup::AlphaWTable, true, weighted.shiftedCurve[curve].value(), Agreement::Printed, 0.0,
               coefficientDecimals, o != 0);
    }
    number(rating, "G4", "αw", ResultGroup::Rating, true, weighted.alphaW.value(), Agreement::Printed, 0.0,
           coefficientDecimals);
    const std::string letters = weighted.indicators.letters();
    // The indicator letters are wrapped in parentheses ("X" gives "(X)"), and no letters give an
    // empty expected text.
    text(rating, "H4", "wskaźniki kształtu", ResultGroup::Rating, letters.empty() ? "" : "(" + letters + ")");
    text(rating, "G11", "klasa pochłaniania dźwięku", ResultGroup::Rating,
         ac::absorptionClassName(weighted.absorptionClass));

    // The integer DLα is converted to double and printed with asItStands, so it compares as a
    // whole number.
    number(chamberSheetDLa, "J26", "DLα [dB]", ResultGroup::Dla, true, static_cast<double>(results.dla.dla),
           Agreement::Printed, 0.0, asItStands);
    text(chamberSheetDLa, "J27", "kategoria DLα", ResultGroup::Dla,
         ac::dlaCategoryName(results.dla.category));
    return cells;
}

} // namespace sonavel::reverb_chamber
