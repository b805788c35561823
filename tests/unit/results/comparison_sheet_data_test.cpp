// The data a comparison sheet's document reads: the results in the sheet's language, operators' texts in
// literal form, a NULL band as a gap in the curve and "–" in the tables, never as 0.
#include "results/comparison_sheet.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sonavel::results {
namespace {

// Unwraps storedDecimal's optional result, so every literal passed here is a plain decimal with a
// point, such as "0.62" or "-0.04".
StoredDecimal decimal(const char* text) {
    return *storedDecimal(std::string(text));
}

// A chamber result whose material name holds "{", "}", "%" and "#", which TeX would read as
// markup. All bands are 0.62 except one negative band, and only one octave is set.
ResultRow chamber() {
    ResultRow row;
    row.kind = ResultKind::Chamber;
    row.material = "Wełna {50%} #1";
    row.producer = "ROCKWOOL";
    row.measurementId = 31;
    row.measured = ColumnDateTime{2025, 3, 12};
    row.alphaW = decimal("0.85");
    row.shapeIndicators = "MH";
    row.absorptionClass = "B";
    row.sampleArea = decimal("10.8");
    row.seatsOccupied = true;
    for (auto& band : row.bands)
        band = decimal("0.62");
    // Index 2 is the 160 Hz band (100, 125, 160), which the test finds as (160,-0.04). It is the
    // lowest value of both results, and the expected axis bottom of -0.1 is the tenth below it.
    row.bands[2] = decimal("-0.04");
    // Octave index 1 is 250 Hz; the other octaves stay NULL, so the octave curve is the single
    // point {(250,0.60) }.
    row.octaves[1] = decimal("0.60");
    return row;
}

// A tube result with only indices 7 and 8 set, the 500 Hz and 630 Hz bands. Every other band stays
// NULL and must come out as nan in the curve and "–" in the table. Its 1.12 is the highest value:
// 1.12 + 0.1 = 1.22, and the expected axis top is the next tenth, 1.3.
ResultRow tube() {
    ResultRow row;
    row.kind = ResultKind::Tube;
    row.material = "Pianka";
    row.thickness = "25";
    row.measurementId = 9;
    row.bands[7] = decimal("0.35");
    row.bands[8] = decimal("1.12");
    return row;
}

// The tests look for fragments of the generated data rather than comparing the whole text.
bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ComparisonSheetData, PolishNumbersTextsAndCurves) {
    // With {false, true} the sheet is Polish and shows reference curves, the reverse of the
    // English test. One chamber and one tube result turn sheetBothMethods on.
    const std::string data = comparisonSheetData({chamber(), tube()}, {false, true});
    EXPECT_TRUE(holds(data, "\\def\\sheetLanguage{polish}"));
    EXPECT_TRUE(holds(data, "\\def\\sheetReferenceCurves{1}"));
    EXPECT_TRUE(holds(data, "\\def\\sheetBothMethods{1}"));
    // The axis reaches below the lowest value and a tenth above the highest.
    EXPECT_TRUE(holds(data, "\\def\\sheetAxisBottom{-0.1}"));
    EXPECT_TRUE(holds(data, "\\def\\sheetAxisTop{1.3}"));
    // One colour is defined per result, so two results give exactly two colours and no third.
    EXPECT_TRUE(holds(data, "\\definecolor{sheetColour1}{HTML}{1F77B4}"));
    EXPECT_TRUE(holds(data, "\\definecolor{sheetColour2}{HTML}{FF7F0E}"));
    EXPECT_FALSE(holds(data, "sheetColour3"));
    // An operator's text cannot become TeX.
    EXPECT_TRUE(holds(data, "\\sheetResult{1}{\\sonavelLiteral{"));
    EXPECT_FALSE(holds(data, "{50%}"));
    // The Polish method text follows seatsOccupied, the date is dotted, and the sample area takes
    // a decimal comma and its unit.
    EXPECT_TRUE(holds(
        data, "{komora pogłosowa, fotele zajęte przez ludzi}{12.03.2025}{31}{\\sonavelLiteral{10,8 m²}}"));
    // The αw is printed with its shape indicators in brackets and a comma. The class follows, and
    // two further fields print as "–".
    EXPECT_TRUE(holds(data, "\\sheetRating{1}{\\sonavelLiteral{0,85 (MH)}}{\\sonavelLiteral{B}}{–}{–}"));
    EXPECT_TRUE(holds(data, "(160,-0.04)"));
    EXPECT_TRUE(holds(data, "{(250,0.60) }"));
    // The curve through αw 0.85: 0.65 at 250 Hz, 0.85 from 500 to 2000 Hz, 0.75 at 4000 Hz.
    EXPECT_TRUE(holds(data, "{(250,0.65) (500,0.85) (1000,0.85) (2000,0.85) (4000,0.75) }"));
    // The table uses decimal commas and the typographic minus "−", not the hyphen the curve
    // coordinates keep.
    EXPECT_TRUE(holds(data, "\\sheetBandRow{1}{0,62 & 0,62 & −0,04 & 0,62"));
    EXPECT_TRUE(holds(data, "\\sheetResult{2}{\\sonavelLiteral{Pianka}}{–}{–}{rura "
                            "impedancyjna}{–}{9}{\\sonavelLiteral{25 mm}}"));
    // A NULL band is a nan coordinate, so the plot leaves a gap instead of dropping to 0.
    EXPECT_TRUE(holds(data, "(100,nan) (125,nan)"));
    EXPECT_TRUE(holds(data, "(500,0.35) (630,1.12) (800,nan)"));
    EXPECT_TRUE(holds(data, "\\sheetBandRow{2}{– & – & – & – & – & – & – & 0,35 & 1,12 & –"));
    EXPECT_TRUE(holds(data, "\\sheetRating{2}{–}{–}{–}{–}"));
    EXPECT_TRUE(holds(data, "\\sheetCurve{2}{(100,nan)"));
    // The tube's curve command ends in two empty groups where the chamber's carries octave points
    // and a reference curve, and its band row starts on the next line.
    EXPECT_TRUE(holds(data, "}{}{}\n\\sheetBandRow{2}"));
}

TEST(ComparisonSheetData, EnglishKeepsThePointAndIsoDates) {
    // With {true, false} the sheet is English without reference curves. A single chamber result
    // leaves the both-methods flag empty.
    const std::string data = comparisonSheetData({chamber()}, {true, false});
    EXPECT_TRUE(holds(data, "\\def\\sheetLanguage{english}"));
    EXPECT_TRUE(holds(data, "\\def\\sheetReferenceCurves{}"));
    EXPECT_TRUE(holds(data, "\\def\\sheetBothMethods{}"));
    EXPECT_TRUE(holds(
        data, "{reverberation room, seats occupied by people}{2025-03-12}{31}{\\sonavelLiteral{10.8 m²}}"));
    // English keeps the decimal point but still writes the typographic minus.
    EXPECT_TRUE(holds(data, "\\sheetBandRow{1}{0.62 & 0.62 & −0.04"));
}

TEST(ComparisonSheetData, ASheetComparesOneToEightResults) {
    const LabProfile profile;
    // Both counts lie just outside the allowed range: none, and one more than sheetCapacity.
    for (const std::size_t count : {std::size_t{0}, sheetCapacity + 1}) {
        try {
            // The output path's folder does not exist, so the test passes only if the count is
            // refused with its own SheetError message before any writing is tried.
            writeComparisonSheet(std::vector<ResultRow>(count, chamber()), profile, {},
                                 "/nonexistent/arkusz.pdf");
            ADD_FAILURE() << count << " results accepted";
        } catch (const SheetError& error) {
            EXPECT_TRUE(holds(error.what(), "arkusz porównawczy zestawia od 1 do 8 wyników, a wybrano " +
                                                std::to_string(count)))
                << error.what();
        }
    }
}

} // namespace
} // namespace sonavel::results
