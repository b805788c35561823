// Dependencies point downwards: a library includes only the headers of the libraries it depends on,
// so a kind never reaches into the other kind, the database layer never into a kind, and nothing
// below the windows into Qt's widgets. Every file of src/ belongs to one library's folder.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sonavel {
namespace {

namespace fs = std::filesystem;

// Each library folder with the libraries it may use directly; what they may use, it may use too.
const std::map<std::string, std::vector<std::string>> dependencies{
    {"acoustics", {}},
    {"model", {"acoustics"}},
    {"platform", {}},
    {"workbook", {"platform"}},
    {"settings", {"platform"}},
    {"core", {"model", "workbook", "settings"}},
    {"db", {"model", "workbook", "settings", "acoustics"}},
    {"update", {"settings"}},
    {"release", {"update"}},
    {"tube", {"core", "db"}},
    {"chamber", {"core", "db", "acoustics"}},
    {"results", {"core", "db", "acoustics"}},
    {"gui", {"tube", "chamber", "results"}},
    {"app", {"gui", "update"}},
    {"tools", {"tube", "chamber", "release"}},
};

// The libraries whose own headers may bring in Qt's widgets.
const std::set<std::string> widgetLibraries{"gui", "app"};

const fs::path sourceRoot = fs::path(SONAVEL_SOURCE_DIR) / "src";

std::set<std::string> reachable(const std::string& library) {
    std::set<std::string> seen;
    std::vector<std::string> open{library};
    while (!open.empty()) {
        const std::string next = open.back();
        open.pop_back();
        for (const std::string& dependency : dependencies.at(next))
            if (seen.insert(dependency).second)
                open.push_back(dependency);
    }
    return seen;
}

struct Include {
    fs::path file;
    int line = 0;
    std::string target;
};

std::vector<fs::path> sourceFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(sourceRoot))
        if (entry.is_regular_file() && entry.path().filename() != "CMakeLists.txt")
            files.push_back(entry.path());
    return files;
}

std::string libraryOf(const fs::path& file) {
    return file.lexically_relative(sourceRoot).begin()->string();
}

// The target of an include line: a quoted one, or a Qt header between angle brackets; else nothing.
std::string includeTarget(std::string_view line) {
    const auto skipBlanks = [&] { line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size())); };
    skipBlanks();
    if (!line.starts_with('#'))
        return {};
    line.remove_prefix(1);
    skipBlanks();
    if (!line.starts_with("include"))
        return {};
    line.remove_prefix(7);
    skipBlanks();
    if (line.empty() || (line.front() != '"' && line.front() != '<'))
        return {};
    const char close = line.front() == '"' ? '"' : '>';
    const auto end = line.find(close, 1);
    if (end == std::string_view::npos)
        return {};
    const std::string target(line.substr(1, end - 1));
    return close == '"' || target.starts_with('Q') ? target : std::string();
}

// Qt's widget headers: <QWidget>, <QDialog>, <QChartView>, ...; <QImage> or <QString> are not.
bool isWidgetHeader(const std::string& target) {
    for (const char* widget : {"QWidget", "QDialog", "QMessageBox", "QApplication", "QPushButton", "QLabel",
                               "QChart", "QBoxLayout", "QHBoxLayout", "QVBoxLayout", "QGridLayout"})
        if (target.starts_with(widget))
            return true;
    return false;
}

// Every quoted include (the only kind that can name a file of the project) and every Qt one.
std::vector<Include> includesOf(const fs::path& file) {
    std::vector<Include> includes;
    std::ifstream in(file);
    std::string text;
    for (int line = 1; std::getline(in, text); ++line)
        if (std::string target = includeTarget(text); !target.empty())
            includes.push_back({file, line, std::move(target)});
    return includes;
}

std::string place(const Include& include) {
    return include.file.lexically_relative(sourceRoot.parent_path()).string() + ":" +
           std::to_string(include.line) + ": ";
}

// What is wrong with one include of a library's file; empty when nothing is.
std::string violation(const std::string& library, const Include& include) {
    if (include.target.front() == 'Q') {
        if (!isWidgetHeader(include.target) || widgetLibraries.contains(library))
            return "";
        return place(include) + library + " includes the Qt widget header <" + include.target + ">";
    }
    const auto slash = include.target.find('/');
    if (slash == std::string::npos)
        return place(include) + "\"" + include.target + "\" is not written from src/ (\"folder/file.h\")";
    const std::string target = include.target.substr(0, slash);
    if (!dependencies.contains(target) || !fs::exists(sourceRoot / include.target))
        return place(include) + "\"" + include.target + "\" is no header of a library";
    if (target == library || reachable(library).contains(target))
        return "";
    return place(include) + library + " includes \"" + include.target + "\" of " + target + ", which " +
           library + " does not depend on";
}

TEST(IncludeLayers, EveryIncludeReachesOnlyALibraryTheIncludingOneDependsOn) {
    std::vector<std::string> violations;
    for (const fs::path& file : sourceFiles()) {
        const std::string library = libraryOf(file);
        if (!dependencies.contains(library))
            continue;
        for (const Include& include : includesOf(file))
            if (std::string found = violation(library, include); !found.empty())
                violations.push_back(std::move(found));
    }
    EXPECT_THAT(violations, testing::IsEmpty());
}

TEST(IncludeLayers, EveryFileLiesInALibraryFolderWithItsOwnBuildFile) {
    std::vector<std::string> strays;
    for (const fs::path& file : sourceFiles())
        if (!dependencies.contains(libraryOf(file)) || file.parent_path().parent_path() != sourceRoot)
            strays.push_back(file.lexically_relative(sourceRoot).string());
    EXPECT_THAT(strays, testing::IsEmpty());
    for (const auto& [library, uses] : dependencies)
        EXPECT_TRUE(fs::exists(sourceRoot / library / "CMakeLists.txt")) << library;
}

// The checks themselves: an upward include, a sideways one between the kinds and a widget below the
// windows are each found and named with file and line.
TEST(IncludeLayers, UpwardSidewaysAndWidgetIncludesAreNamed) {
    const fs::path file = sourceRoot / "db" / "connector.cpp";
    EXPECT_EQ(violation("db", {file, 7, "chamber/upload.h"}),
              "src/db/connector.cpp:7: db includes \"chamber/upload.h\" of chamber, which db does not "
              "depend on");
    EXPECT_THAT(violation("tube", {file, 3, "chamber/report_stage.h"}), testing::HasSubstr("tube includes"));
    EXPECT_THAT(violation("core", {file, 5, "QWidget"}), testing::HasSubstr("<QWidget>"));
    EXPECT_EQ(violation("chamber", {file, 5, "db/connector.h"}), "");
    EXPECT_EQ(violation("app", {file, 5, "platform/log.h"}), "");
    EXPECT_THAT(violation("db", {file, 9, "connector.h"}), testing::HasSubstr("not written from src/"));
}

} // namespace
} // namespace sonavel
