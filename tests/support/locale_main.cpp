#include <clocale>
#include <gtest/gtest.h>

// The tests run with the locale taken from the environment (ctest sets LC_ALL=pl_PL.UTF-8), as a
// Qt program does at start-up: a decimal comma there must never reach data.
int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
