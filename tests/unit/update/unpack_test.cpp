/*
 * Tests unpackPackage, which extracts a gzip-compressed tar from an open descriptor into a folder
 * and returns the size and SHA-256 of the whole file. Archives are built with writeTarGz from
 * PackageItem lists. The resulting tree is compared through snapshot, and its permissions are
 * inspected. The cases cover a normal package with modes and inner symlinks, entries that would
 * write or point outside the target or are of refused kinds, the size and entry-count limits, and
 * truncated or non-archive input.
 */
#include "platform/file_descriptor.h"
#include "support/temp_folder.h"
#include "support/update_support.h"
#include "update/package_unpack.h"
#include "update/update_error.h"

#include <gmock/gmock.h>

namespace sonavel {
namespace {

using namespace testing_update;
using Item = PackageItem;
using testing::HasSubstr;

// The package is read through a descriptor, as the client keeps the one it verified.
FileDigest unpackFile(const fs::path& archive, const fs::path& into, const UnpackLimits& limits = {}) {
    // A descriptor that fails to open becomes a plain runtime_error rather than an UpdateError, so
    // it cannot pass for one of the refusals tested below.
    const FileDescriptor package(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
    if (!package)
        throw std::runtime_error("cannot open " + archive.string());
    return unpackPackage(package.get(), into, limits);
}

TEST(PackageUnpacking, AWellFormedPackageUnpacksWithModesAndInnerLinks) {
    test::TempFolder folder;
    const auto archive = folder.path() / "p.tar.gz";
    // The set-uid bit on sonavel and the world-writable modes exercise mode stripping. The two
    // links form a chain: up resolves through current back to the latex folder, which stays inside
    // the package.
    writeTarGz(archive, {{Item::folder, "./", "", 0755},
                         {Item::file, "./sonavel", "#!/bin/sh\n", 04755},
                         {Item::folder, "reports/impedanceTubeAbs/latex", "", 0777},
                         {Item::file, "reports/impedanceTubeAbs/latex/a.tex", "\\def\\x{1}", 0666},
                         {Item::symlink, "reports/current", "impedanceTubeAbs"},
                         {Item::symlink, "reports/impedanceTubeAbs/up", "../current/latex"}});
    const auto into = folder.path() / "new";
    std::filesystem::create_directory(into);
    // The digest covers the whole file, also what follows the archive's end mark.
    const std::string bytes = readWhole(archive);
    EXPECT_EQ(unpackFile(archive, into), (FileDigest{bytes.size(), sha256Hex(bytes)}));
    // The "./" entry adds nothing; folders show as "/" and links as "-> target", so links are
    // stored as links rather than followed.
    EXPECT_EQ(snapshot(into), (std::map<std::string, std::string>{
                                  {"reports", "/"},
                                  {"reports/current", "-> impedanceTubeAbs"},
                                  {"reports/impedanceTubeAbs", "/"},
                                  {"reports/impedanceTubeAbs/latex", "/"},
                                  {"reports/impedanceTubeAbs/latex/a.tex", "\\def\\x{1}"},
                                  {"reports/impedanceTubeAbs/up", "-> ../current/latex"},
                                  {"sonavel", "#!/bin/sh\n"},
                              }));
    using std::filesystem::perms;
    // Executable stays executable; set-id bits and write access for others are dropped.
    EXPECT_EQ(std::filesystem::status(into / "sonavel").permissions(), perms(0755));
    // Only the group and other write bits are checked, since the 0666 entry must lose them.
    EXPECT_EQ(std::filesystem::status(into / "reports/impedanceTubeAbs/latex/a.tex").permissions() &
                  perms(0022),
              perms::none);
}

// Each hostile archive must be refused with its reason and leave nothing beside the target; an
// absolute /tmp path is also checked afterwards.
TEST(PackageUnpacking, HostileEntriesAreRefusedAndNothingLandsOutside) {
    struct Case {
        const char* name;
        std::vector<Item> items;
        const char* reason;
    };
    // With limits of 10 bytes and 3 entries, 5 + 6 = 11 bytes goes over the size bound, and four
    // folders go over the entry bound.
    const std::vector<Case> cases{
        {"traversal", {{Item::file, "reports/../../evil", "x"}}, "składnik \"..\""},
        {"traversal at the start", {{Item::file, "../evil", "x"}}, "składnik \"..\""},
        {"absolute path", {{Item::file, "/tmp/sonavel-unpack-evil", "x"}}, "ścieżka bezwzględna"},
        {"link to an absolute path", {{Item::symlink, "etc", "/etc"}}, "dowiązanie do ścieżki bezwzględnej"},
        {"link out of the package",
         {{Item::symlink, "reports/out", "../../evil"}},
         "dowiązanie prowadzi poza"},
        // Each link alone stays inside; together the second one leaves the package.
        {"chain of links",
         {{Item::symlink, "here", "."}, {Item::symlink, "out", "here/.."}},
         "dowiązanie prowadzi poza"},
        {"write through a link", {{Item::symlink, "sub", "."}, {Item::file, "sub/x", "x"}}, "sub/x"},
        {"hard link", {{Item::file, "a", "x"}, {Item::hardlink, "b", "a"}}, "dowiązanie twarde"},
        {"device", {{Item::device, "null", ""}}, "plik specjalny"},
        {"fifo", {{Item::fifo, "pipe", ""}}, "plik specjalny"},
        {"over the size bound",
         {{Item::file, "a", "12345"}, {Item::file, "b", "678901"}},
         "przekroczyłby 10 B"},
        {"too many entries",
         {{Item::folder, "a", ""}, {Item::folder, "b", ""}, {Item::folder, "c", ""}, {Item::folder, "d", ""}},
         "więcej niż 3 wpisów"},
    };
    for (const Case& c : cases) {
        test::TempFolder folder;
        const auto archive = folder.path() / "p.tar.gz";
        writeTarGz(archive, c.items);
        const auto into = folder.path() / "inside" / "new";
        std::filesystem::create_directories(into);
        try {
            // UnpackLimits{10, 3} is a 10-byte total and 3 entries, matching the figures in the
            // expected reasons.
            unpackFile(archive, into, UnpackLimits{10, 3});
            ADD_FAILURE() << c.name << " accepted";
        } catch (const UpdateError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.reason)) << c.name;
        }
        // Only the archive and inside remain in the temporary folder, and only new within inside,
        // so no entry landed next to the target.
        EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"inside", "p.tar.gz"})) << c.name;
        EXPECT_EQ(namesIn(folder.path() / "inside"), std::vector<std::string>{"new"}) << c.name;
        EXPECT_FALSE(std::filesystem::exists("/tmp/sonavel-unpack-evil")) << c.name;
    }
}

// Half of a valid archive and plain text must both throw UpdateError. The target folder is
// recreated before each attempt, so one case's partial output cannot affect the next.
TEST(PackageUnpacking, DamagedArchivesAreErrorsNotCrashes) {
    test::TempFolder folder;
    const auto archive = folder.path() / "p.tar.gz";
    writeTarGz(archive, {{Item::file, "sonavel", std::string(100000, 'x')}});
    const std::string whole = readWhole(archive);
    const auto into = folder.path() / "new";
    for (const std::string& bytes : {whole.substr(0, whole.size() / 2), std::string("nie archiwum")}) {
        writeFile(archive, bytes);
        std::filesystem::remove_all(into);
        std::filesystem::create_directory(into);
        EXPECT_THROW(unpackFile(archive, into), UpdateError) << bytes.size();
    }
}

} // namespace
} // namespace sonavel
