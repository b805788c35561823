#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace sonavel {

// The version a built program reports: the first line of `<program> --version`. It runs without a
// display (an older program that does not know the option would otherwise open its window instead)
// and is stopped, with everything it started, after `limit`. Throws UpdateError naming the program
// and what it did instead.
std::string reportedVersion(const std::filesystem::path& program, std::chrono::milliseconds limit);

} // namespace sonavel
