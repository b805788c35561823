#include "platform/files.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sonavel {
namespace {
namespace fs = std::filesystem;

void writeToPipe(const fs::path& pipe, const std::string& text) {
    std::ofstream out(pipe, std::ios::binary);
    out << text;
}

class Files : public testing::Test {
protected:
    const test::TempFolder folder;
    const fs::path dir = folder.path();
};

TEST_F(Files, ReadTextAcceptsEveryLineEnd) {
    writeFileAtomic(dir / "t.txt", "a\r\nb\rc\nd\r\r\ne");
    EXPECT_EQ(readText(dir / "t.txt"), "a\nb\nc\nd\n\ne");
}

TEST_F(Files, ReadsWholeFilesOfAnySizeAndPipes) {
    std::string big(3 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7919 % 251);
    writeFileAtomic(dir / "big.bin", big);
    EXPECT_EQ(readFileBytes(dir / "big.bin"), big);
    writeFileAtomic(dir / "empty.bin", "");
    EXPECT_EQ(readFileBytes(dir / "empty.bin"), "");

    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::thread writer([&] { writeToPipe(dir / "pipe", "odpowiedzi"); });
    EXPECT_EQ(readFileBytes(dir / "pipe"), "odpowiedzi");
    writer.join();
}

TEST_F(Files, LastPathIsReadWholeOrDefaultsToTheWorkingDirectory) {
    EXPECT_EQ(readLastPath(dir / "lastPath.txt"), ".");
    writeFileAtomic(dir / "lastPath.txt", "/data/pomiary łódź");
    EXPECT_EQ(readLastPath(dir / "lastPath.txt"), "/data/pomiary łódź");
    fs::create_directory(dir / "folder.txt");
    EXPECT_EQ(readLastPath(dir / "folder.txt"), ".");
}

TEST_F(Files, ConcurrentWritersLeaveOneWholeFile) {
    const fs::path target = dir / "lastPath.txt";
    const std::string first(100000, 'a');
    const std::string second(70000, 'b');
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i)
        writers.emplace_back([&, i] {
            for (int n = 0; n < 20; ++n)
                writeFileAtomic(target, i % 2 ? first : second);
        });
    for (auto& writer : writers)
        writer.join();
    const std::string content = readFileBytes(target);
    EXPECT_TRUE(content == first || content == second);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(Files, AFailedWriteNamesTheFileAndLeavesNothing) {
    try {
        writeFileAtomic(dir / "missing" / "x.txt", "x");
        FAIL() << "expected an error";
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find("x.txt"), std::string::npos);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 0);
}

TEST_F(Files, CopyKeepsContentsAndPermissionBitsAndReplaces) {
    writeFileAtomic(dir / "src.xlsm", std::string("PK\x03\x04\0binary", 10));
    fs::permissions(dir / "src.xlsm", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    writeFileAtomic(dir / "dst.xlsm", "old content");
    copyFileReplacing(dir / "src.xlsm", dir / "dst.xlsm");
    EXPECT_EQ(readFileBytes(dir / "dst.xlsm"), readFileBytes(dir / "src.xlsm"));
    EXPECT_EQ(fs::status(dir / "dst.xlsm").permissions(), fs::status(dir / "src.xlsm").permissions());
    EXPECT_THROW(copyFileReplacing(dir / "none.xlsm", dir / "dst.xlsm"), FileError);
}

} // namespace
} // namespace sonavel
