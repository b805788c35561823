#pragma once

// Whole files read and written byte for byte, apart from the program's own file functions under test.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace sonavel::test {

inline std::string readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeWhole(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

} // namespace sonavel::test
