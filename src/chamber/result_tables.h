#pragma once

#include "model/chamber_result_tables.h"
#include "workbook/workbook.h"

#include <string>

namespace sonavel {

// The text printf("%.*f") gives in the C locale, correctly rounded (exact ties go to the even
// digit), whatever the process locale is.
std::string printfFixed(double value, int decimals);

// The number a result cell holds as the workbook last saved it: a number or date cell its value, a
// boolean 0 or 1. A cell outside the sheet's used area, an empty or text cell and a formula error
// end the stage with an error naming the file, the sheet and the cell.
double resultNumber(const Workbook& book, const Sheet& sheet, int row, int column);

// "alpha_w": six rows of sheet "Obl_wskaźnika" from row 5, columns A ("%.0f"), C and D ("%.2f").
ResultTable readAlphaWTable(const Workbook& book);

// The quantity of a band table of sheet "Obliczenia".
enum class BandQuantity {
    AbsorptionCoefficient, // "alpha" and "alpha_ludzie": columns G and I, "%.2f"
    AbsorptionArea,        // "a" and "a_ludzie": columns J and K, "%.1f"
};

// The 18 one-third-octave rows: frequency (A51.., "%.0f"), D51.. and D14.. ("%.2f"), then the
// band and the octave result of the quantity from row 49.
ResultTable readBandTable(const Workbook& book, BandQuantity quantity);

// A data table file: every row's texts joined by single blanks, each row ended by a line feed.
std::string resultTableText(const ResultTable& table);

// The value axis of a report card.
struct GraphScale {
    std::string maxVal; // reportGraphMaxVal
    std::string tick;   // reportGraphTick

    bool operator==(const GraphScale&) const = default;
};

// Absorption coefficient cards: the top is the largest band result, at least 1, rounded up to a
// step of 0.2; ticks every 0.1.
GraphScale alphaGraphScale(const ResultTable& table);

// Absorption area cards: a top of 5 with ticks of 0.5 up to a largest band result of 5, above that
// 10 with ticks of 1.0.
GraphScale absorptionAreaGraphScale(const ResultTable& table);

} // namespace sonavel
