#include "corruption.h"

#include <gtest/gtest.h>

namespace sonavel {
namespace {

struct DamagedFixture {
    const char* file;
    corruption::Reader read;
    int flips; // seeded byte flips; truncation is checked on the small fixtures only
    bool everyTruncation;
};

// Each reader adds its fixtures here.
const DamagedFixture damagedFixtures[] = {
    {"xls_hand_cells.xls", readXls, 3000, true},       {"xlwt_basic.xls", readXls, 2000, true},
    {"xls_big_chain.xls", readXls, 300, false},        {"xlsx_cells.xlsx", readXlsx, 1500, true},
    {"xlsx_cells_stored.xlsx", readXlsx, 3000, false},
};

TEST(DamagedWorkbook, EveryTruncationReadsOrFailsCleanly) {
    for (const auto& fixture : damagedFixtures)
        if (fixture.everyTruncation)
            corruption::checkEveryTruncation(fixture.read, fixture.file);
}

TEST(DamagedWorkbook, SeededByteFlipsReadOrFailCleanly) {
    std::uint32_t seed = 20261214;
    for (const auto& fixture : damagedFixtures)
        corruption::checkByteFlips(fixture.read, fixture.file, fixture.flips, seed++);
}

} // namespace
} // namespace sonavel
