/*
 * Checks replaceDefinitions, which rewrites each \def\name{...} line of a TeX template whose name
 * is a key of the given map, and saveDictToFile, which applies a mapping table to a template file
 * and writes a new file. The parameterised cases fix the matching rules: one blank, tab or line
 * break may stand between \def and the name and one blank after it, the match runs to the last
 * closing brace on its line, and names must match exactly, case included. The file tests work in a
 * temporary folder, so what they write goes with it.
 */
#include "core/loaders_and_exporters.h"
#include "platform/files.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace sonavel {
namespace {
namespace fs = std::filesystem;

// One row of the parameterised suite; name becomes the test's suffix through the lambda passed to
// INSTANTIATE_TEST_SUITE_P, so each must be unique and valid in a test name.
struct DefinitionCase {
    const char* name;
    const char* templateText;
    const char* expected;
};

// The tytul value holds TeX backslashes and an escaped ampersand, and the cases expect it inserted
// byte for byte, so backslashes in a value must not act as escapes.
const std::map<std::string, std::string> values{{"dataPomiaru", "05.03.19"}, {"tytul", "A\\\\B \\& C"}};

class ReplaceDefinitions : public testing::TestWithParam<DefinitionCase> {};

TEST_P(ReplaceDefinitions, RewritesOnlyWholeDefinitionLines) {
    EXPECT_EQ(replaceDefinitions(GetParam().templateText, values), GetParam().expected);
}

// Every match is rewritten as \def \name{value} with one space, whatever blank or line break stood
// after \def, and text after the line's last brace stays; two blanks on either side of the name,
// or a brace closing on a later line, leave the text unchanged.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReplaceDefinitions,
    testing::Values(
        DefinitionCase{"Plain", "\\def\\dataPomiaru{}\n", "\\def \\dataPomiaru{05.03.19}\n"},
        DefinitionCase{"OneBlankEachSide", "\\def \\dataPomiaru {old}\n", "\\def \\dataPomiaru{05.03.19}\n"},
        DefinitionCase{"TabAfterDef", "\\def\t\\dataPomiaru{old}\n", "\\def \\dataPomiaru{05.03.19}\n"},
        DefinitionCase{"TwoBlanksAfterName", "\\def\\dataPomiaru  {old}\n", "\\def\\dataPomiaru  {old}\n"},
        DefinitionCase{"TwoBlanksAfterDef", "\\def  \\dataPomiaru{old}\n", "\\def  \\dataPomiaru{old}\n"},
        DefinitionCase{"LineBreakAfterDefJoinsTheLines", "x\\def\n\\dataPomiaru{old} % c\ny\n",
                       "x\\def \\dataPomiaru{05.03.19} % c\ny\n"},
        DefinitionCase{"UpToTheLastBraceOfTheLine", "\\def\\dataPomiaru{a}{b} % {c}\nnext}\n",
                       "\\def \\dataPomiaru{05.03.19}\nnext}\n"},
        DefinitionCase{"CommentWithoutBracesStays", "\\def\\dataPomiaru{a} % note\n",
                       "\\def \\dataPomiaru{05.03.19} % note\n"},
        DefinitionCase{"ClosingBraceOnALaterLineIsNoMatch", "\\def\\dataPomiaru{a\nb}\n",
                       "\\def\\dataPomiaru{a\nb}\n"},
        DefinitionCase{"EveryDefinitionReplaced", "\\def\\tytul{1}\nmid\n\\def\\tytul{2}",
                       "\\def \\tytul{A\\\\B \\& C}\nmid\n\\def \\tytul{A\\\\B \\& C}"},
        DefinitionCase{"OtherMacrosAndLongerNamesStay", "\\def\\tytulEN{x}\\def\\Tytul{y}\\def\\other{z}\n",
                       "\\def\\tytulEN{x}\\def\\Tytul{y}\\def\\other{z}\n"},
        DefinitionCase{"TwoOnOneLineBecomeOneMatch", "\\def\\tytul{1} \\def\\dataPomiaru{2}\n",
                       "\\def \\tytul{A\\\\B \\& C}\n"},
        DefinitionCase{"TextAroundStays", "before \\def\\dataPomiaru{x} after}\n",
                       "before \\def \\dataPomiaru{05.03.19}\n"},
        DefinitionCase{"PolishLetters", "% Zażółć\n\\def\\dataPomiaru{gęślą}\n",
                       "% Zażółć\n\\def \\dataPomiaru{05.03.19}\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A value that itself looks like a definition is written once and left alone, so \b is replaced
// only on its own line and the copy inside the value of \a keeps {inner}.
TEST(ReplaceDefinitions, InsertedValuesAreNotScannedAgain) {
    const std::map<std::string, std::string> nested{{"a", "\\def\\b{inner}"}, {"b", "B"}};
    EXPECT_EQ(replaceDefinitions("\\def\\a{}\n\\def\\b{}\n", nested),
              "\\def \\a{\\def\\b{inner}}\n\\def \\b{B}\n");
}

class SaveDictToFile : public testing::Test {
protected:
    // Declared before dir, so the folder exists by the time dir is initialised from it.
    const test::TempFolder folder;
    const fs::path dir = folder.path();
};

TEST_F(SaveDictToFile, WritesEveryEntryWithAMacroAndAcceptsAnyLineEnds) {
    // The template mixes CRLF, a lone CR and LF; the expected output has each of them turned into
    // the platform's line end.
    writeFileAtomic(dir / "base.tex", "\\def\\tytul{}\r\n\\def\\raportEN{}\r\\def\\kartyPL{old}\n% Łódź\n");
    // raportEN has an empty fourth field and its line stays as it was; kartyPL has an empty value
    // and is written empty; bezLinii has no line in the template and adds nothing.
    const MappingTable table{
        {"tytul", MappingEntry{"DANE", 2, 1, "tytul", "Wełna \\\\ mineralna"}},
        {"raportEN", MappingEntry{"DANE", 50, 1, "", "on"}},
        {"kartyPL", MappingEntry{"DANE", 48, 1, "kartyPL", ""}},
        {"bezLinii", MappingEntry{"", 0, 0, "bezLinii", "x"}},
    };
    saveDictToFile(dir / "base.tex", dir / "out.tex", table);
    EXPECT_EQ(readFileBytes(dir / "out.tex"),
              toPlatformLineEnds(
                  "\\def \\tytul{Wełna \\\\ mineralna}\n\\def\\raportEN{}\n\\def \\kartyPL{}\n% Łódź\n"));
    // A second write replaces the file whole.
    saveDictToFile(dir / "base.tex", dir / "out.tex", MappingTable{});
    EXPECT_EQ(readFileBytes(dir / "out.tex"),
              toPlatformLineEnds("\\def\\tytul{}\n\\def\\raportEN{}\n\\def\\kartyPL{old}\n% Łódź\n"));
}

// The failed save must also leave no output file behind.
TEST_F(SaveDictToFile, AMissingTemplateIsAnErrorNamingIt) {
    try {
        saveDictToFile(dir / "missing.tex", dir / "out.tex", MappingTable{});
        FAIL() << "expected an error";
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find("missing.tex"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(dir / "out.tex"));
}

} // namespace
} // namespace sonavel
