/*
 * Runs a reader over damaged copies of a fixture from the workbook fixtures folder and stops the
 * test at the first copy that neither reads nor throws a WorkbookError naming the fixture.
 * fixtureBytes loads the file. checkEveryTruncation feeds every proper prefix and checkByteFlips
 * feeds seeded random overwrites. Both pass each read through outcome, which gives an empty text
 * or a description of the problem.
 */
#include "corruption.h"

#include "platform/files.h"

#include <gtest/gtest.h>
#include <random>

namespace sonavel::corruption {
namespace {

// Returns an empty text when the outcome is clean, else what went wrong.
std::string outcome(Reader read, std::span<const unsigned char> bytes, const std::string& name) {
    try {
        read(bytes, name);
        return {};
    } catch (const WorkbookError& error) {
        const std::string message = error.what();
        // The message must contain the name passed to the reader, which in both checks is the
        // fixture's file name.
        return message.find(name) == std::string::npos ? "the error does not name the file: " + message
                                                       : std::string{};
    } catch (const std::exception& error) {
        return std::string("an exception other than WorkbookError: ") + error.what();
    }
}

} // namespace

std::vector<unsigned char> fixtureBytes(const std::string& name) {
    const std::string bytes = readFileBytes(std::filesystem::path(SONAVEL_FIXTURES_DIR) / "workbook" / name);
    return {bytes.begin(), bytes.end()};
}

void checkEveryTruncation(Reader read, const std::string& fixture) {
    const auto bytes = fixtureBytes(fixture);
    ASSERT_FALSE(bytes.empty());
    // Every proper prefix, starting with the empty one: a 3000-byte fixture gives 3000 reads, of 0
    // to 2999 bytes.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const std::string problem = outcome(read, std::span(bytes).first(length), fixture);
        ASSERT_EQ(problem, "") << fixture << " cut to " << length << " bytes";
    }
}

void checkByteFlips(Reader read, const std::string& fixture, int count, std::uint32_t seed) {
    const auto original = fixtureBytes(fixture);
    ASSERT_FALSE(original.empty());
    // A fixed seed gives the same places and values on every run, so a failure printed below can
    // be reproduced.
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> place(0, original.size() - 1);
    std::uniform_int_distribution<int> byteValue(0, 255);
    std::uniform_int_distribution<int> howMany(1, 4);
    auto bytes = original;
    for (int i = 0; i < count; ++i) {
        // Each copy starts again from the original, so the changes never pile up across
        // iterations.
        bytes = original;
        std::string changes;
        for (int n = howMany(random); n > 0; --n) {
            const std::size_t at = place(random);
            // Values near the edges (0, 0xFF, small counts) hit bounds more often than uniform ones.
            const int pick = byteValue(random);
            // Picks 0–31 become 0xFF and picks 32–63 become 0–31: pick 10 gives 255, pick 40 gives
            // 8 and pick 100 stays 100.
            const unsigned char value = pick < 32   ? 0xFF
                                        : pick < 64 ? static_cast<unsigned char>(pick - 32)
                                                    : static_cast<unsigned char>(pick);
            bytes[at] = value;
            // The same place can be drawn twice; the later value wins, but both changes are
            // listed, e.g. " [17]=255 [17]=3".
            changes += " [" + std::to_string(at) + "]=" + std::to_string(value);
        }
        const std::string problem = outcome(read, bytes, fixture);
        ASSERT_EQ(problem, "") << fixture << " with" << changes;
    }
}

} // namespace sonavel::corruption
