#include "corruption.h"

#include <gtest/gtest.h>

namespace sonavel {
namespace {

// The deflated fixture mostly tests the archive layer (cut central directories, broken deflate
// streams, CRC mismatches); the stored copy lets the damage reach the XML parsers.
TEST(DamagedXlsx, EveryTruncationReadsOrFailsCleanly) {
    corruption::checkEveryTruncation(readXlsx, "xlsx_cells.xlsx");
}

TEST(DamagedXlsx, SeededByteFlipsReadOrFailCleanly) {
    corruption::checkByteFlips(readXlsx, "xlsx_cells.xlsx", 1500, 20261214);
    corruption::checkByteFlips(readXlsx, "xlsx_cells_stored.xlsx", 3000, 20261215);
}

} // namespace
} // namespace sonavel
