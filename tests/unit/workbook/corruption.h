#pragma once

#include "workbook/workbook.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// Damaged-input checks shared by the workbook readers' tests. A reader passes when every damaged
// copy of a fixture either reads as a workbook or fails with a WorkbookError whose message names
// the file; any other exception fails the test, and a crash or a hang ends the test program.
namespace sonavel::corruption {

using Reader = Workbook (*)(std::span<const unsigned char>, const std::filesystem::path&);

std::vector<unsigned char> fixtureBytes(const std::string& name);

// Reads the fixture cut off after every length from 0 to its full size minus one.
void checkEveryTruncation(Reader read, const std::string& fixture);

// Reads `count` copies of the fixture, each with one to four bytes replaced by other values, at
// places and with values drawn from a generator seeded with `seed`.
void checkByteFlips(Reader read, const std::string& fixture, int count, std::uint32_t seed);

} // namespace sonavel::corruption
