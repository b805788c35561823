/*
 * Tests the file helpers on a fresh temporary folder in each fixture. Files are created with
 * writeFileAtomic, and special files come from mkfifo, symlinks or a bound UnixSocket. Each test
 * then checks contents, permissions or the FileError text. Many tests end by counting the entries
 * of the folder, which shows that a write or copy, whether it succeeds or fails, leaves no
 * temporary file behind.
 */
#include "platform/files.h"
#include "support/temp_folder.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sonavel {
namespace {
namespace fs = std::filesystem;

// Opening a FIFO for writing blocks until a reader opens it, so callers run this on its own
// thread. Closing the stream at the end of the scope gives the reader its end of file.
void writeToPipe(const fs::path& pipe, const std::string& text) {
    std::ofstream out(pipe, std::ios::binary);
    out << text;
}

// A listening Unix socket at a path, closed with the object.
class UnixSocket {
public:
    // bind() creates a socket file at the path, so the folder holds an entry of that kind. The
    // path is cut to fit sun_path, and the last byte of sun_path stays zero.
    explicit UnixSocket(const fs::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    }
    ~UnixSocket() { ::close(fd_); }
    // Copying is deleted so that each descriptor is closed only once.
    UnixSocket(const UnixSocket&) = delete;
    UnixSocket& operator=(const UnixSocket&) = delete;

private:
    int fd_;
};

class Files : public testing::Test {
protected:
    const test::TempFolder folder;
    const fs::path dir = folder.path();
};

TEST_F(Files, ReadTextAcceptsEveryLineEnd) {
    // "\r\n", a lone "\r" and "\n" each become "\n". So "\r\r\n" gives two line ends: a lone "\r",
    // then "\r\n".
    writeFileAtomic(dir / "t.txt", "a\r\nb\rc\nd\r\r\ne");
    EXPECT_EQ(readText(dir / "t.txt"), "a\nb\nc\nd\n\ne");
}

TEST_F(Files, ReadsWholeFilesOfAnySizeAndPipes) {
    // 3 << 20 is 3 MiB. The varied bytes make a dropped or repeated chunk show up in the
    // comparison.
    std::string big(3 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7919 % 251);
    writeFileAtomic(dir / "big.bin", big);
    EXPECT_EQ(readFileBytes(dir / "big.bin"), big);
    writeFileAtomic(dir / "empty.bin", "");
    EXPECT_EQ(readFileBytes(dir / "empty.bin"), "");

    // readFileBytes also reads a FIFO to its end, unlike readRegularFile further down.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::thread writer([&] { writeToPipe(dir / "pipe", "odpowiedzi"); });
    EXPECT_EQ(readFileBytes(dir / "pipe"), "odpowiedzi");
    writer.join();
}

TEST_F(Files, LastPathIsReadWholeOrDefaultsToTheWorkingDirectory) {
    // A missing file gives "." and so does a folder. A path with a space and Polish letters comes
    // back whole.
    EXPECT_EQ(readLastPath(dir / "lastPath.txt"), ".");
    writeFileAtomic(dir / "lastPath.txt", "/data/pomiary łódź");
    EXPECT_EQ(readLastPath(dir / "lastPath.txt"), "/data/pomiary łódź");
    fs::create_directory(dir / "folder.txt");
    EXPECT_EQ(readLastPath(dir / "folder.txt"), ".");
}

// Eight threads each write 20 times, alternating two contents of different lengths and letters.
// Any interleaving of writers would therefore show as a wrong length or mixed letters.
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
    // A count of exactly one entry shows that no temporary file of any writer is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// The parent folder does not exist, so the write fails before anything can be renamed into place.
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
    // The length 10 keeps the embedded NUL byte and the letters after it in the content.
    writeFileAtomic(dir / "src.xlsm", std::string("PK\x03\x04\0binary", 10));
    // The permission bits are set away from the defaults, so that copying them can be observed.
    fs::permissions(dir / "src.xlsm", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    writeFileAtomic(dir / "dst.xlsm", "old content");
    copyFileReplacing(dir / "src.xlsm", dir / "dst.xlsm");
    EXPECT_EQ(readFileBytes(dir / "dst.xlsm"), readFileBytes(dir / "src.xlsm"));
    EXPECT_EQ(fs::status(dir / "dst.xlsm").permissions(), fs::status(dir / "src.xlsm").permissions());
    EXPECT_THROW(copyFileReplacing(dir / "none.xlsm", dir / "dst.xlsm"), FileError);
}

// Reading something that is no regular file could wait for a writer for ever (a FIFO) or never end
// (/dev/zero): each is refused at once, named as what it is.
TEST_F(Files, OnlyRegularFilesAreReadAndOthersAreNamed) {
    // Every special file gets a .txt name, so its kind must come from the file itself and not from
    // the name. device.txt reaches /dev/zero through a symlink.
    ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "device.txt");
    fs::create_directory(dir / "folder.txt");
    const UnixSocket socket(dir / "socket.txt");
    writeFileAtomic(dir / "plain.txt", "Temperatura: 21,0 st. C\n");
    fs::create_symlink(dir / "plain.txt", dir / "link.txt");

    const std::pair<const char*, const char*> refused[] = {{"fifo.txt", "jest potokiem (FIFO)"},
                                                           {"device.txt", "jest urządzeniem"},
                                                           {"socket.txt", "jest gniazdem"},
                                                           {"folder.txt", "jest folderem"}};
    for (const auto& [name, what] : refused) {
        SCOPED_TRACE(name);
        // Reading on another thread with a 20-second wait keeps a reader blocked on the FIFO from
        // hanging the whole test.
        auto reading =
            std::async(std::launch::async, [&, name = name] { return readRegularFile(dir / name); });
        if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "reading did not end";
            // Opening the FIFO for writing releases a reader blocked in open.
            std::ofstream(dir / name) << ""; // lets a reader blocked on the FIFO go
        }
        try {
            reading.get();
            ADD_FAILURE() << "read " << name;
        } catch (const FileError& error) {
            EXPECT_THAT(error.what(),
                        testing::HasSubstr((dir / name).string() + " nie jest zwykłym plikiem, " + what));
        }
    }
    // A symlink to a regular file is followed and read.
    EXPECT_EQ(readRegularFile(dir / "link.txt"), "Temperatura: 21,0 st. C\n");
}

// A write that the system refuses names the file and the system's reason, and leaves no part of the
// file behind. The file size limit stands in for a full disk: both fail the write() with an errno.
TEST_F(Files, AWriteErrorNamesItsCause) {
    // 100000 bytes is far above the 4096-byte limit set below.
    const std::string big(100000, 'x');
    writeFileAtomic(dir / "source.bin", big);
    const std::string cause = std::strerror(EFBIG);
    // The lambda runs in the child of EXPECT_EXIT, so the limit and the ignored signal never reach
    // the test process. Ignoring SIGXFSZ makes the write fail with EFBIG instead of killing the
    // child. Exit code 0 comes only from a FileError, whose text is printed for the stderr match.
    const auto underSizeLimit = [](const std::function<void()>& write) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            write();
        } catch (const FileError& error) {
            std::fprintf(stderr, "%s\n", error.what());
            std::exit(0);
        }
        std::exit(1);
    };
    EXPECT_EXIT(underSizeLimit([&] { writeFileAtomic(dir / "written.txt", big); }),
                testing::ExitedWithCode(0),
                "nie można zapisać pliku " + (dir / "written.txt").string() + ": " + cause);
    EXPECT_EXIT(underSizeLimit([&] { copyFileReplacing(dir / "source.bin", dir / "copy.bin"); }),
                testing::ExitedWithCode(0),
                "nie można zapisać pliku " + (dir / "copy.bin").string() + ": " + cause);
    // Neither failed write leaves its target or a temporary, so only source.bin remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "only the source";
}

} // namespace
} // namespace sonavel
