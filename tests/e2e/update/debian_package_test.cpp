/*
 * Builds the Debian package with cpack into a scratch folder, then checks it from outside with the
 * system's dpkg tools. The checks cover the name of the single .deb, its control fields and
 * dependencies, the files it unpacks and those it must leave out, its menu entry, its postinst
 * script, and whether the unpacked launcher starts. The number printed by sonavel-release version
 * ties them together: it forms the file name, must equal the Version field and appears in the
 * launcher's banner.
 */
#include "e2e/update/programs.h"
#include "support/temp_folder.h"

#include <gmock/gmock.h>

namespace sonavel {
namespace {

using namespace testing_update;
using namespace e2e_update;
using testing::HasSubstr;

TEST(DebianPackage, HoldsTheProgramsResourcesMenuEntryAndDependencies) {
    test::TempFolder scratch;
    const Finished packed = runProgram("/usr/bin/cpack",
                                       {"-G", "DEB", "--config", SONAVEL_BUILD_DIR "/CPackConfig.cmake", "-B",
                                        QString::fromStdString((scratch.path() / "out").string())},
                                       QProcessEnvironment::systemEnvironment());
    // cpack's own output goes into the failure message so that a packaging error can be read
    // there.
    ASSERT_EQ(packed.exitCode, 0) << packed.out << packed.err;
    std::vector<std::string> debs;
    // Only .deb files are collected; anything else cpack leaves in the output folder is ignored.
    for (const auto& item : fs::directory_iterator(scratch.path() / "out"))
        if (item.path().extension() == ".deb")
            debs.push_back(item.path().filename().string());
    const Finished version =
        runProgram(binFolder / "sonavel-release", {"version"}, QProcessEnvironment::systemEnvironment());
    // Only the first line of the version output counts, so "1.2.3\n" gives "1.2.3".
    const std::string number = version.out.substr(0, version.out.find('\n'));
    const Finished architecture =
        runProgram("/usr/bin/dpkg", {"--print-architecture"}, QProcessEnvironment::systemEnvironment());
    // The expected name is sonavel_<version>_<architecture>.deb, for example
    // sonavel_1.2.3_amd64.deb.
    const std::string name =
        "sonavel_" + number + "_" + architecture.out.substr(0, architecture.out.find('\n')) + ".deb";
    // Comparing with a one-element vector checks the name and also that no second .deb was
    // produced.
    ASSERT_EQ(debs, std::vector<std::string>{name});
    const fs::path deb = scratch.path() / "out" / name;

    // The lambda returns dpkg-deb's raw output, which ends in a newline; that is why each expected
    // value below carries a trailing "\n".
    const auto field = [&](const char* key) {
        const Finished shown = runProgram("/usr/bin/dpkg-deb", {"--field", deb.c_str(), key},
                                          QProcessEnvironment::systemEnvironment());
        return shown.out;
    };
    EXPECT_EQ(field("Package"), "sonavel\n");
    EXPECT_EQ(field("Version"), number + "\n");
    EXPECT_EQ(field("Section"), "science\n");
    EXPECT_THAT(field("Maintainer"), testing::MatchesRegex(".+ <.+@.+>\n"));
    const std::string depends = field("Depends");
    // HasSubstr only checks that each package is named somewhere in Depends, not its version
    // constraint or its order.
    for (const char* package : {"libqt6widgets6", "libmariadb3", "libcurl4", "libsodium23", "libarchive13",
                                "libzip4", "libpugixml1v5", "qt6-qpa-plugins", "texlive-luatex",
                                "texlive-lang-polish", "fonts-lmodern", "adduser"})
        EXPECT_THAT(depends, HasSubstr(package));

    const fs::path root = scratch.path() / "root";
    ASSERT_EQ(runProgram("/usr/bin/dpkg-deb", {"-x", deb.c_str(), root.c_str()},
                         QProcessEnvironment::systemEnvironment())
                  .exitCode,
              0);
    for (const char* file :
         {"opt/sonavel/sonavel", "opt/sonavel/sonavel-inspect",
          "opt/sonavel/reports/impedanceTubeAbs/excel/resultsSheet.xlsm",
          "opt/sonavel/reports/impedanceTubeAbs/latex/mainReport.tex",
          "usr/share/applications/sonavel.desktop", "usr/share/icons/hicolor/scalable/apps/sonavel.svg"})
        EXPECT_TRUE(fs::is_regular_file(root / file)) << file;
    // usr/bin/sonavel must be a symlink with an absolute target; read_symlink throws if the path
    // is not a symlink.
    EXPECT_EQ(fs::read_symlink(root / "usr/bin/sonavel"), "/opt/sonavel/sonavel");
    // The release tool, a machine's sonavel.ini and a remembered lastPath.txt must not ship
    // anywhere in the unpacked tree.
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string file = item.path().filename().string();
        EXPECT_TRUE(file != "sonavel-release" && file != "sonavel.ini" && file != "lastPath.txt")
            << item.path();
    }
    const Finished valid = runProgram("/usr/bin/desktop-file-validate",
                                      {(root / "usr/share/applications/sonavel.desktop").c_str()},
                                      QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
    const std::string entry = readWhole(root / "usr/share/applications/sonavel.desktop");
    EXPECT_THAT(entry, HasSubstr("\nExec=sonavel\n"));
    EXPECT_THAT(entry, HasSubstr("\nIcon=sonavel\n"));
    EXPECT_THAT(entry, HasSubstr("\nTerminal=true\n"));

    // postinst must set mode 2775, which is group-writable with the setgid bit.
    const Finished scripts = runProgram("/usr/bin/dpkg-deb", {"--info", deb.c_str(), "postinst"},
                                        QProcessEnvironment::systemEnvironment());
    EXPECT_THAT(scripts.out, HasSubstr("chmod 2775"));

    // The unpacked launcher starts from its own folder.
    EXPECT_EQ(launcherFirstLines(root / "opt/sonavel/sonavel", isolatedEnvironment(scratch.path()), 2),
              "SONAVEL " + number + "\nSprawdzanie aktualizacji wyłączone: nie ustawiono UPDATE_URLS\n");
}

} // namespace
} // namespace sonavel
