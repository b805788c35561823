// The date and the numbers of the workbook texts, read before anything reaches the database.
#include "db/value_reading.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sonavel {
namespace {

// A leading space is accepted only as padding for a one-digit day. So " 5.3.18" is read, but "
// 05.03.18" and "  5.3.18" are not. The year must have exactly two digits: 68 and below give 20xx,
// and 69 and above give 19xx.
TEST(DateText, DayMonthAndTwoDigitYearOnly) {
    struct Case {
        const char* text;
        std::optional<ColumnDateTime> date;
    };
    // The day is checked against its month and leap year: 29.02 is valid in 2000 and 2024, but not
    // in 2019. Day 31 is refused in February and April, and a day or month of zero is refused.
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
    // The quotes around the text show leading or trailing blanks in a failure message.
    for (const Case& c : cases)
        EXPECT_EQ(readDateText(c.text), c.date) << '"' << c.text << '"';
}

// Surrounding blanks, a sign and an exponent are accepted. Grouping, inner spaces, trailing units,
// inf, nan, hexadecimal and an out-of-range value such as 1e999 all give nothing.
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

} // namespace
} // namespace sonavel
