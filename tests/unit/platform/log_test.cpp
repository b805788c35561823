// Error reports: every line of the console carries the process id; a viewer gets the plain message.

#include "platform/log.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace sonavel {
namespace {

TEST(ErrorReport, EveryLineCarriesTheProcessIdAndTheViewerGetsTheMessage) {
    std::vector<std::string> shown;
    setErrorReportViewer([&](const std::string& message) { shown.push_back(message); });
    const std::string pid = std::to_string(::getpid()) + ": ";

    testing::internal::CaptureStderr();
    errorReport("raport nie jest kompletny:\n- Karta: A (PL): błąd");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              pid + "Błąd: raport nie jest kompletny:\n" + pid + "- Karta: A (PL): błąd\n");
    EXPECT_EQ(shown, std::vector<std::string>{"raport nie jest kompletny:\n- Karta: A (PL): błąd"});

    // A viewer that fails changes nothing for the console; without one only the console gets it.
    setErrorReportViewer([](const std::string&) { throw std::runtime_error("no window"); });
    testing::internal::CaptureStderr();
    errorReport("x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), pid + "Błąd: x\n");
    setErrorReportViewer({});
    testing::internal::CaptureStderr();
    errorReport("y");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), pid + "Błąd: y\n");
    EXPECT_EQ(shown.size(), 1u);
}

} // namespace
} // namespace sonavel
