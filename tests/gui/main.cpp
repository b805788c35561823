#include <QApplication>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

// Every GUI test drives real widgets; without a display they run on Qt's offscreen platform.
// The locale comes from the environment (ctest sets LC_ALL=pl_PL.UTF-8), as in the program.
int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    std::setlocale(LC_ALL, "");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
