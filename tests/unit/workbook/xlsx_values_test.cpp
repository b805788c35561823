/*
 * Exercises three value helpers used when reading worksheets: decoding of _xHHHH_ escapes in text,
 * conversion of ISO date-time text into serials of a date system, and A1 cell references together
 * with their inverse cellName.
 */
#include "workbook/cell.h"
#include "workbook/xlsx_values.h"

#include <gtest/gtest.h>

namespace sonavel {
namespace {

TEST(XlsxValues, EscapedCharactersAreDecoded) {
    // An escape needs exactly four hex digits, in either case, between _x and _. _x005F_ gives a
    // literal underscore, so the following _x0041_ stays text. A high and low surrogate pair
    // combine into one UTF-8 character, while a lone half becomes the fixed three-byte sequence
    // shown. Anything malformed is kept verbatim.
    const struct {
        std::string escaped, decoded;
    } cases[] = {
        {"a_x0041_b", "aAb"},
        {"_x000D__x000A_", "\r\n"},
        {"_x00e9_", "\xC3\xA9"},
        {"_x005F_x0041_", "_x0041_"},
        {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},
        {"_xD83D_x", "\xEF\xBF\xBDx"},
        {"_xDE00_", "\xEF\xBF\xBD"},
        {"_x41_ _x004G_ _x0041 x_ _", "_x41_ _x004G_ _x0041 x_ _"},
        {"nazwa_pliku_x", "nazwa_pliku_x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeOoxmlEscapes(c.escaped), c.decoded) << c.escaped;
}

TEST(XlsxValues, IsoDatesBecomeSerialsOfTheWorkbooksSystem) {
    constexpr double march5 = 43529; // 2019-03-05 in the 1900 system
    // Accepted: a date alone, or with T or a space, optional seconds, fractions and a trailing Z.
    // Offsets, hour 24, a dangling ".", unpadded or other layouts, impossible days and empty text
    // give nullopt. The 1904 serial is 1462 lower. 06:00 alone is 0.25, and 14:30:00.5 adds
    // 52200.5 / 86400.
    const struct {
        std::string text;
        DateSystem system;
        std::optional<double> serial;
    } cases[] = {
        {"2019-03-05", DateSystem::Base1900, march5},
        {"2019-03-05", DateSystem::Base1904, march5 - 1462},
        {"2019-03-05T14:30:00", DateSystem::Base1900, march5 + 14.5 / 24},
        {"2019-03-05T14:30", DateSystem::Base1900, march5 + 14.5 / 24},
        {"2019-03-05 14:30:00.5Z", DateSystem::Base1900, march5 + (14.5 * 3600 + 0.5) / 86400},
        {"1900-03-01", DateSystem::Base1900, 61},
        {"2020-02-29", DateSystem::Base1900, 43890},
        {"06:00:00", DateSystem::Base1900, 0.25},
        {"2019-02-29", DateSystem::Base1900, std::nullopt},
        {"2019-13-01", DateSystem::Base1900, std::nullopt},
        {"2019-03-05T24:00:00", DateSystem::Base1900, std::nullopt},
        {"2019-03-05T14:30:00+01:00", DateSystem::Base1900, std::nullopt},
        {"2019-03-05T14:30:00.", DateSystem::Base1900, std::nullopt},
        {"05.03.2019", DateSystem::Base1900, std::nullopt},
        {"2019-3-5", DateSystem::Base1900, std::nullopt},
        {"", DateSystem::Base1900, std::nullopt},
    };
    // 1900-03-01 expects 61 because the 1900 system counts a 29 February 1900, while 2020-02-29 is
    // a real leap day and 2019-02-29 is rejected.
    for (const auto& c : cases) {
        const auto serial = isoDateTimeToSerial(c.text, c.system);
        // ASSERT stops at the first mismatch in presence, since the value comparison below
        // dereferences both optionals.
        ASSERT_EQ(serial.has_value(), c.serial.has_value()) << c.text;
        if (serial) {
            EXPECT_NEAR(*serial, *c.serial, 1e-9) << c.text;
        }
    }
}

TEST(XlsxValues, CellReferences) {
    // Columns run A to XFD and rows 1 to 1048576, uppercase, without "$" or a leading zero. The
    // result is zero-based, so AA10 is row 9 and column 26 (A=0, Z=25, AA=26).
    const struct {
        std::string text;
        std::optional<std::pair<std::size_t, std::size_t>> position;
    } cases[] = {
        {"A1", std::pair{0, 0}},    {"B3", std::pair{2, 1}},
        {"AA10", std::pair{9, 26}}, {"XFD1048576", std::pair{1048575, 16383}},
        {"XFE1", std::nullopt},     {"A1048577", std::nullopt},
        {"A0", std::nullopt},       {"A01", std::nullopt},
        {"a1", std::nullopt},       {"$A$1", std::nullopt},
        {"1A", std::nullopt},       {"A", std::nullopt},
        {"AAAA1", std::nullopt},    {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto reference = parseCellReference(c.text);
        ASSERT_EQ(reference.has_value(), c.position.has_value()) << c.text;
        if (!reference)
            continue;
        EXPECT_EQ(reference->row, c.position->first) << c.text;
        EXPECT_EQ(reference->col, c.position->second) << c.text;
        // Every accepted reference turns back into the same text through cellName.
        EXPECT_EQ(cellName(reference->row, reference->col), c.text);
    }
}

} // namespace
} // namespace sonavel
