#pragma once

#include "acoustics/chamber_results.h"
#include "workbook/workbook.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The result cells of a chamber results workbook that the report stage and the database step read,
// each with the value that the measurements give it. Stage 1 stores these values as the formulas'
// cached results of a computing template; stage 2 compares the workbook's values with them.
namespace sonavel::reverb_chamber {

// Where the results lie in sheets "Obliczenia" and "Obl_wskaźnika" (zero-based rows and columns):
// the report stage reads them there, stage 1 fills them, the check compares them.
namespace result_layout {
inline constexpr std::size_t sampleTimesRow = 13;       // Obliczenia D14:D31: T₂ with the sample
inline constexpr std::size_t resultRow = 48;            // Obliczenia rows 49-66: the band results
inline constexpr std::size_t emptyTimesRow = 50;        // Obliczenia A51:A68 the frequency, D51:D68 T₁
inline constexpr std::size_t octaveRow = 4;             // Obl_wskaźnika rows 5-10: the weighting table
inline constexpr std::size_t frequencyColumn = 0;       // A
inline constexpr std::size_t timeColumn = 3;            // D
inline constexpr std::size_t alphaSColumn = 6;          // G
inline constexpr std::size_t alphaPColumn = 8;          // I
inline constexpr std::size_t areaColumn = 9;            // J
inline constexpr std::size_t octaveAreaColumn = 10;     // K
inline constexpr std::size_t weightingAlphaPColumn = 2; // Obl_wskaźnika C
inline constexpr std::size_t curveColumn = 3;           // Obl_wskaźnika D
} // namespace result_layout

// The part of the report a cell belongs to, which decides whether it is read at all.
enum class ResultGroup {
    BandTable,   // Obliczenia A51:A68, D51:D68, D14:D31: frequency, T₁, T₂ of every band table
    AlphaBands,  // Obliczenia G49:G66, I49:I66: αs and αp, the absorption coefficient tables
    AreaBands,   // Obliczenia J49:J66, K49:K66: A_T and its octave mean, the area tables
    AlphaWTable, // Obl_wskaźnika A5:A10, C5:C10, D5:D10: the weighting table of the coefficient cards
    Climate,     // Obliczenia C83, D83, C91, D91: the climate of both measurements
    Rating,      // Obl_wskaźnika G4, H4, G11: αw, the shape indicators, the class
    Dla,         // DLa J26, J27: DLα and its category
};

// How a workbook value agrees with the recomputed one.
enum class Agreement {
    Within,  // a measurement input (T, the climate): |workbook − recomputed| ≤ tolerance
    Printed, // a result: the report prints both the same (reportText with the cell's decimals)
    Text,    // the same text
};

struct ExpectedCell {
    const char* sheet;
    std::string cell;     // "G52"
    std::string quantity; // for messages: "αs, 160 Hz"
    ResultGroup group;
    bool needsArea; // the value follows from the sample area
    bool shown;     // printed in a report (the curve at 125 Hz is not)
    std::variant<double, std::string> value;
    Agreement agreement;
    double tolerance; // Agreement::Within
    int decimals;     // Printed: as the report prints the value (see reportText); else in messages
};

// A number as the report prints it: with `decimals` decimals, or, for -1, whole numbers without a
// fraction and others as they stand ("10", "10.4"); a negative zero loses its sign ("0.00").
std::string reportText(double value, int decimals);

// Every result cell with its value for the pair; `results` computed with the workbook's sample area
// (cells with needsArea are meaningless without it).
std::vector<ExpectedCell> expectedResultCells(const acoustics::RoomMeasurement& empty,
                                              const acoustics::RoomMeasurement& withSample,
                                              const acoustics::ChamberResults& results);

// The cell in sheet "DLa" holding the laboratory's choice of the EN 1793-1 edition whose DLα
// categories the report gives: the number 1997 means the 1997 edition, anything else the 2012 one.
inline constexpr const char* dlaEditionCell = "J29";
inline constexpr double olderDlaEdition = 1997;

// The number in a cell of the workbook: a number cell's value or a decimal text ("7,92"); nothing
// for any other cell, a sheet the workbook lacks and a malformed reference.
std::optional<double> workbookNumber(const Workbook& book, std::string_view sheet, std::string_view cell);

// The category scale the workbook's laboratory setting chooses (DLa J29).
acoustics::DlaScale workbookDlaScale(const Workbook& book);

} // namespace sonavel::reverb_chamber
