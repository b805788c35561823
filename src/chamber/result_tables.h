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

// "alpha_w": the six octave rows of sheet "Obl_wskaźnika" from row 5, columns A, C and D.
WeightingTable readAlphaWTable(const Workbook& book);

// The 18 one-third-octave rows of sheet "Obliczenia": the frequency (A51..), T₁ (D51..) and T₂
// (D14..), then the band and the octave result of the quantity from row 49: αs and αp in columns G
// and I, or A_T and its octave mean in columns J and K.
BandTable readBandTable(const Workbook& book, BandQuantity quantity);

// The data table files of the cards: a row per line, its values separated by single blanks. The
// weighting table prints the frequency whole and the rest to 0.01; a band table the frequency whole,
// the times to 0.01 s and the results with the decimals of their quantity.
std::string weightingTableText(const WeightingTable& table);
std::string bandTableText(const BandTable& table);

// The value axis of a report card.
struct GraphScale {
    std::string maxVal; // reportGraphMaxVal
    std::string tick;   // reportGraphTick

    bool operator==(const GraphScale&) const = default;
};

// The card's value axis, from the largest band result as the card prints it. Absorption coefficient
// cards: the top is that result, at least 1, rounded up to a step of 0.2; ticks every 0.1. Absorption
// area cards: a top of 5 with ticks of 0.5 up to a result of 5, above that 10 with ticks of 1.0.
GraphScale graphScale(const BandTable& table);

} // namespace sonavel
