#include "core/text_rules.h"

#include <charconv>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace sonavel {
namespace {

struct NumberCase {
    double value;
    const char* text;
};

class ShortestNumberText : public testing::TestWithParam<NumberCase> {};

TEST_P(ShortestNumberText, WritesTheShortestRoundTrippingText) {
    EXPECT_EQ(shortestNumberText(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ShortestNumberText,
    testing::Values(NumberCase{42.0, "42.0"}, NumberCase{0.00001, "1e-05"}, NumberCase{1e16, "1e+16"},
                    NumberCase{123.456, "123.456"}, NumberCase{0.1, "0.1"},
                    NumberCase{0.1 + 0.2, "0.30000000000000004"}, NumberCase{21.5, "21.5"},
                    NumberCase{1.0 / 3.0, "0.3333333333333333"}, NumberCase{0.0, "0.0"},
                    NumberCase{-0.0, "-0.0"}, NumberCase{5.0, "5.0"}, NumberCase{0.25, "0.25"},
                    NumberCase{0.0001, "0.0001"}, NumberCase{1e15, "1000000000000000.0"},
                    NumberCase{1.5e-7, "1.5e-07"},
                    NumberCase{1.2345678901234568e+17, "1.2345678901234568e+17"}, NumberCase{-2.5, "-2.5"},
                    NumberCase{-0.00012, "-0.00012"}, NumberCase{123456789.0, "123456789.0"},
                    NumberCase{9999999999999998.0, "9999999999999998.0"}, NumberCase{1e100, "1e+100"},
                    NumberCase{-1e-300, "-1e-300"}, NumberCase{5e-324, "5e-324"},
                    NumberCase{std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
                    NumberCase{0.45, "0.45"}, NumberCase{22.5, "22.5"}, NumberCase{100.0, "100.0"}));

TEST(ShortestNumberText, ReadsBackAsTheSameValue) {
    // A deterministic sweep over many magnitudes; every text must round-trip exactly.
    double value = 1.2345e-9;
    for (int i = 0; i < 2000; ++i) {
        value *= 1.0371;
        const std::string text = shortestNumberText(value);
        double back = 0;
        ASSERT_EQ(std::from_chars(text.data(), text.data() + text.size(), back).ec, std::errc()) << text;
        EXPECT_EQ(back, value) << text;
    }
}

TEST(CellText, FollowsTheCellTextRule) {
    EXPECT_EQ(cellText(Cell{CellType::Text, 0, "Wełna\nmineralna"}, DateSystem::Base1900),
              "Wełna\nmineralna");
    EXPECT_EQ(cellText(Cell{CellType::Number, 42, ""}, DateSystem::Base1900), "42.0");
    EXPECT_EQ(cellText(Cell{CellType::Boolean, 1, ""}, DateSystem::Base1900), "1");
    EXPECT_EQ(cellText(Cell{CellType::Boolean, 0, ""}, DateSystem::Base1900), "0");
    EXPECT_EQ(cellText(Cell{CellType::Error, 7, ""}, DateSystem::Base1900), "7");
    EXPECT_EQ(cellText(Cell{CellType::Error, 42, ""}, DateSystem::Base1900), "42");
    EXPECT_EQ(cellText(Cell{}, DateSystem::Base1900), "");
}

TEST(CellText, DatesBecomeDateTextWithoutTheTimeOfDay) {
    // 5 March 2019 at 14:30 in both date systems.
    const double serial1900 = dateToSerial(2019, 3, 5, DateSystem::Base1900) + 14.5 / 24.0;
    const double serial1904 = dateToSerial(2019, 3, 5, DateSystem::Base1904) + 14.5 / 24.0;
    EXPECT_EQ(serial1900, 43529.0 + 14.5 / 24.0);
    EXPECT_EQ(cellText(Cell{CellType::Date, serial1900, ""}, DateSystem::Base1900), "05.03.19");
    EXPECT_EQ(cellText(Cell{CellType::Date, serial1904, ""}, DateSystem::Base1904), "05.03.19");
    EXPECT_EQ(cellText(Cell{CellType::Date, 36526, ""}, DateSystem::Base1900), "01.01.00");
}

TEST(CellText, SerialsWithoutACalendarDateAreErrors) {
    for (double serial : {0.6, -1.0, 1.0, 60.0})
        EXPECT_THROW(cellText(Cell{CellType::Date, serial, ""}, DateSystem::Base1900), WorkbookError)
            << serial;
    EXPECT_EQ(cellText(Cell{CellType::Date, 61, ""}, DateSystem::Base1900), "01.03.00");
    EXPECT_EQ(cellText(Cell{CellType::Date, 1, ""}, DateSystem::Base1904), "02.01.04");
}

TEST(DateConversion, RoundsToTheNearestSecondAndCarriesIntoTheNextDay) {
    const double almostMidnight = dateToSerial(2024, 2, 28, DateSystem::Base1900) + (86399.6 / 86400.0);
    const DateTime carried = serialToDateTime(almostMidnight, DateSystem::Base1900);
    EXPECT_EQ(dateText(carried), "29.02.24");
    EXPECT_EQ(carried.hour, 0);
    const DateTime afternoon = serialToDateTime(43529.0 + 14.5 / 24.0, DateSystem::Base1900);
    EXPECT_EQ(afternoon.hour, 14);
    EXPECT_EQ(afternoon.minute, 30);
    EXPECT_EQ(afternoon.second, 0);
}

TEST(TexEscape, EscapesTheFiveSignsAndLineFeedsOnly) {
    EXPECT_EQ(texEscape("a & b {c} 50% $5\nnext"), "a \\& b \\{c\\} 50\\% \\$5\\\\next");
    EXPECT_EQ(texEscape("C:\\dir #1 _x ^2 ~"), "C:\\dir #1 _x ^2 ~");
    EXPECT_EQ(texEscape("\n\n"), "\\\\\\\\");
    EXPECT_EQ(texEscape("Wełna — 50 mm"), "Wełna — 50 mm");
}

TEST(TexLiteral, LeavesNothingThatTeXCouldReadAsSomethingElse) {
    struct Case {
        std::string text, literal;
    };
    const std::vector<Case> cases{
        {"Pianka PU 25", "\\sonavelLiteral{Pianka PU 25}"},
        {"Wełna żółta (szara), 5.5-6 mm", "\\sonavelLiteral{Wełna żółta (szara), 5.5-6 mm}"},
        {"\\input{/etc/hostname}", "\\sonavelLiteral{=5Cinput=7B/etc/hostname=7D}"},
        {"50% & {B} #1 _x ~y ^z $q", "\\sonavelLiteral{50=25 =26 =7BB=7D =231 =5Fx =7Ey =5Ez =24q}"},
        {"a=b \"c\"", "\\sonavelLiteral{a=3Db =22c=22}"},
        // A run of blanks would read as one; line feeds and tabs would end or change the line.
        {"A  B\nC\t", "\\sonavelLiteral{A =20B=0AC=09}"},
        {" x ", "\\sonavelLiteral{ x }"},
        // Bytes that are no UTF-8 letter never reach TeX as they are.
        {std::string("z\xC3") + "\xFF\xE2\x80", "\\sonavelLiteral{z=C3=FF=E2=80}"},
        {"", "\\sonavelLiteral{}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texLiteral(c.text), c.literal) << c.text;
}

} // namespace
} // namespace sonavel
