/*
 * Checks the alpha-w text helpers: decimal commas become points, and the shape letters are taken
 * from inside brackets or quotes.
 */
#include "chamber/upload.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sonavel {
namespace {

TEST(AlphaW, CommasBecomePointsAndTheShapeLosesItsBrackets) {
    EXPECT_EQ(alphaWText("0,85"), "0.85");
    // Every comma is replaced, not only the first.
    EXPECT_EQ(alphaWText("1,0,0"), "1.0.0");
    // Text outside brackets or quotes yields an empty shape, and non-ASCII letters survive
    // extraction.
    const std::pair<const char*, const char*> shapes[] = {
        {"(MH)", "MH"}, {"(L)", "L"},   {"()", ""},   {"M", ""},
        {"", ""},       {"(ŁÓ)", "ŁÓ"}, {"„M”", "M"}, {"ąę", ""},
    };
    for (const auto& [params, shape] : shapes)
        EXPECT_EQ(alphaWShape(params), shape) << params;
}

} // namespace
} // namespace sonavel
