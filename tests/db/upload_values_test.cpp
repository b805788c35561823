// What the uploads read from the workbook texts before anything reaches the database: the date,
// the sample area, αw and its shape indicators, and where a tube sample's values go.
#include "helpers/database/database_bands.h"
#include "helpers/database/database_fills.h"
#include "helpers/database/database_value_reading.h"
#include "platform/stage_end.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sonavel {
namespace {

using ::testing::HasSubstr;

// Day and month take one or two digits, the year exactly two: 00 to 68 read as 2000 to 2068 and 69
// to 99 as 1969 to 1999. Leap days are checked, so 29.02.00 passes and 29.02.19 does not. A single
// leading space is accepted only before a one-digit day, and no trailing whitespace is.
TEST(DateText, DayMonthAndTwoDigitYearOnly) {
    struct Case {
        const char* text;
        std::optional<ColumnDateTime> date;
    };
    const Case cases[] = {
        {"05.03.18", ColumnDateTime{2018, 3, 5}},
        {"5.3.18", ColumnDateTime{2018, 3, 5}},
        {" 5.3.18", ColumnDateTime{2018, 3, 5}},
        {"31.12.68", ColumnDateTime{2068, 12, 31}},
        {"01.01.69", ColumnDateTime{1969, 1, 1}},
        {"15.06.99", ColumnDateTime{1999, 6, 15}},
        {"01.01.00", ColumnDateTime{2000, 1, 1}},
        {"29.02.00", ColumnDateTime{2000, 2, 29}},
        {"29.02.24", ColumnDateTime{2024, 2, 29}},
        {"29.02.19", std::nullopt},
        {"31.02.18", std::nullopt},
        {"31.04.18", std::nullopt},
        {"00.03.18", std::nullopt},
        {"05.00.18", std::nullopt},
        {"05.13.18", std::nullopt},
        {"05.03.2018", std::nullopt},
        {"05.03.8", std::nullopt},
        {" 05.03.18", std::nullopt},
        {"  5.3.18", std::nullopt},
        {"05.03.18 ", std::nullopt},
        {"05.03.18\n", std::nullopt},
        {"x05.03.18", std::nullopt},
        {"005.03.18", std::nullopt},
        {"05/03/18", std::nullopt},
        {"5. 3.18", std::nullopt},
        {"2018-03-05", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readDateText(c.text), c.date) << '"' << c.text << '"';
}

// Comma and point both act as the decimal separator, and surrounding whitespace and an exponent
// are accepted. Thousands grouping, inner spaces, units, inf, nan, hex, a sign apart from its
// digits and a value that overflows such as 1e999 all give nothing.
TEST(DecimalNumber, CommaOrPointUnderAnyLocale) {
    struct Case {
        const char* text;
        std::optional<double> number;
    };
    const Case cases[] = {
        {"10,8", 10.8},
        {"10.8", 10.8},
        {" 10,8 ", 10.8},
        {"12", 12.0},
        {"-0,5", -0.5},
        {"+3", 3.0},
        {"1,5e1", 15.0},
        {"2E-1", 0.2},
        {".5", 0.5},
        {"\t7,25\n", 7.25},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"1,234.5", std::nullopt},
        {"10 8", std::nullopt},
        {"10,8 m2", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e999", std::nullopt},
        {"0x1A", std::nullopt},
        {"- 5", std::nullopt},
        {"e5", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readDecimalNumber(c.text), c.number) << '"' << c.text << '"';
}

// Every comma becomes a point, not only the first, as "1,0,0" shows.
TEST(AlphaW, CommasBecomePointsAndTheShapeLosesItsBrackets) {
    EXPECT_EQ(alphaWText("0,85"), "0.85");
    EXPECT_EQ(alphaWText("1,0,0"), "1.0.0");
    // The shape is the text between round brackets or between „ and ” quotes, non-ASCII letters
    // included; text without these delimiters gives an empty shape.
    const std::pair<const char*, const char*> shapes[] = {
        {"(MH)", "MH"}, {"(L)", "L"},   {"()", ""},   {"M", ""},
        {"", ""},       {"(ŁÓ)", "ŁÓ"}, {"„M”", "M"}, {"ąę", ""},
    };
    for (const auto& [params, shape] : shapes)
        EXPECT_EQ(alphaWShape(params), shape) << params;
}

// Row and column are zero-based, so the defaults 37 and 1 are reported as cell B38, and row 10
// below as B11.
MappingTable withEntry(const std::string& key, const std::string& value, const std::string& sheet = "DANE",
                       int row = 37, int column = 1) {
    return {{key, MappingEntry{sheet, row, column, key, value}}};
}

// The error must carry the key, the sheet and cell, and the rejected text in quotes, which shows
// as "" when the text is empty. An empty table throws as well, since the key is absent.
TEST(UploadValues, ABadDateOrAreaNamesTheKeyTheCellAndTheText) {
    try {
        measurementDate(withEntry("dataPomiaru", "31.02.18"));
        ADD_FAILURE() << "accepted";
    } catch (const StageError& error) {
        EXPECT_THAT(error.what(), HasSubstr("dataPomiaru"));
        EXPECT_THAT(error.what(), HasSubstr("\"DANE\", komórka B38"));
        EXPECT_THAT(error.what(), HasSubstr("\"31.02.18\""));
    }
    try {
        sampleArea(withEntry("polePowierzchniProbki", "", "DANE", 10));
        ADD_FAILURE() << "accepted";
    } catch (const StageError& error) {
        EXPECT_THAT(error.what(), HasSubstr("polePowierzchniProbki"));
        EXPECT_THAT(error.what(), HasSubstr("komórka B11"));
        EXPECT_THAT(error.what(), HasSubstr("\"\""));
    }
    EXPECT_EQ(sampleArea(withEntry("polePowierzchniProbki", "10,8")), 10.8);
    EXPECT_THROW(measurementDate({}), StageError);
}

// Each frequency gets its own absorption text, 0.10, 0.11 and so on, so the expected table can
// tell which value landed in which band. The error messages quote basename, not name.
measurement sample(std::vector<std::string> frequencies) {
    measurement m;
    m.name = "Pianka";
    m.basename = "Pianka 25";
    m.frequency = std::move(frequencies);
    for (std::size_t i = 0; i < m.frequency.size(); ++i)
        m.absorption.push_back("0." + std::to_string(10 + i));
    return m;
}

// The frequencies of the three tubes as the tube software writes them (one-third octaves from
// 50 Hz, or exact base-2 thirds from 100 Hz), and a few odd ones.
TEST(ImpedanceBands, EachValueGoesToTheNearestNominalBandWithinASixthOfAnOctave) {
    struct Case {
        const char* what;
        std::vector<std::string> frequencies;
        // Band 0 is 100 Hz and band 17 is 5000 Hz, as the exact-thirds case shows: 1008 Hz goes to
        // band 10 and 5040 Hz to band 17.
        std::vector<std::pair<std::size_t, std::size_t>> placed; // band index, value index
    };
    // A sixth of an octave below 100 Hz is about 89.1 Hz, so 90 is placed in band 0 and 89 is not.
    // Above 5000 Hz the limit is about 5612 Hz, which keeps 5600.
    const Case cases[] = {
        {"large tube from 50 Hz: 50, 63 and 80 Hz have no column",
         {"50", "63", "80", "100", "125", "160", "200", "250", "315", "400", "500", "630", "800", "1000",
          "1250", "1600"},
         {{0, 3},
          {1, 4},
          {2, 5},
          {3, 6},
          {4, 7},
          {5, 8},
          {6, 9},
          {7, 10},
          {8, 11},
          {9, 12},
          {10, 13},
          {11, 14},
          {12, 15}}},
        {"exact thirds: 126 Hz is 125 Hz, 6350 Hz and above are left out",
         {"1008", "1270", "1600", "2016", "2540", "3175", "4000", "5040", "6350", "8000", "10079", "12699"},
         {{10, 0}, {11, 1}, {12, 2}, {13, 3}, {14, 4}, {15, 5}, {16, 6}, {17, 7}}},
        {"just inside the outer bands", {"90", "5600"}, {{0, 0}, {17, 1}}},
        {"nearer to 80 Hz than to 100 Hz", {"89"}, {}},
        {"decimal frequency texts", {"99.6", "125.89"}, {{0, 0}, {1, 1}}},
        {"no values", {}, {}},
    };
    for (const Case& c : cases) {
        const measurement m = sample(c.frequencies);
        // Bands with no placed value keep their default-constructed entry.
        ThirdOctaveValues expected;
        for (const auto& [band, value] : c.placed)
            expected[band] = m.absorption[value];
        EXPECT_EQ(impedanceBandValues(m), expected) << c.what;
    }
}

// Two values in one band fail, naming both frequencies. Unreadable, empty, zero or negative texts
// fail, quoted. 141 Hz lies past 125 Hz plus a sixth (about 140.3) and short of 160 Hz minus a
// sixth (about 142.5), so it fails as between bands.
TEST(ImpedanceBands, FrequenciesThatCannotBePlacedEndTheUploadNamingTheSample) {
    struct Case {
        std::vector<std::string> frequencies;
        const char* mentioned;
    };
    const Case cases[] = {
        {{"100", "126", "125"}, "126 Hz i 125 Hz"},
        {{"100", "sto"}, "\"sto\""},
        {{""}, "\"\""},
        {{"0"}, "\"0\""},
        {{"-125"}, "\"-125\""},
        {{"141"}, "141 Hz leży między pasmami"},
    };
    for (const Case& c : cases) {
        try {
            impedanceBandValues(sample(c.frequencies));
            ADD_FAILURE() << c.mentioned << ": placed";
        } catch (const StageError& error) {
            EXPECT_THAT(error.what(), HasSubstr("próbka \"Pianka 25\"")) << c.mentioned;
            EXPECT_THAT(error.what(), HasSubstr(c.mentioned));
        }
    }
    // Fewer absorption values than frequencies also ends the upload.
    measurement uneven = sample({"100", "125"});
    uneven.absorption.pop_back();
    EXPECT_THROW(impedanceBandValues(uneven), StageError);
}

} // namespace
} // namespace sonavel
