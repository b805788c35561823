/*
 * Tests how instrument text files are recognised and turned into UTF-8: detectTextEncoding chooses
 * an encoding from the bytes alone, and decodeText converts with a given encoding or gives nullopt
 * when the bytes are not text in it. A byte-order mark decides UTF-8 or UTF-16; without one, the
 * cases here come out UTF-8 only when every byte is valid UTF-8, and Windows-1250 otherwise.
 * readInstrumentText does both steps for a file, turns every line end into a line feed and throws
 * FileError for a file that is not text or cannot be read. The helpers asciiLower and trimBlanks
 * are checked alongside.
 */
#include "platform/files.h"
#include "platform/text_decoding.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>

namespace sonavel {
namespace {
namespace fs = std::filesystem;
using namespace std::string_literals;

struct DecodingCase {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    // nullopt where decodeText must refuse the bytes, even though detection still names an
    // encoding for them.
    std::optional<std::string> text; // nothing: not text
};

// Lets gtest print a failing case by its name rather than by its raw bytes.
void PrintTo(const DecodingCase& c, std::ostream* out) {
    *out << c.name;
}

class TextDecoding : public testing::TestWithParam<DecodingCase> {};

TEST_P(TextDecoding, DecidesByContentAndConvertsToUtf8) {
    const DecodingCase& c = GetParam();
    EXPECT_EQ(detectTextEncoding(c.bytes), c.encoding);
    // Decoding gets the expected encoding, not the detected one, so a wrong guess and a wrong
    // conversion show up as separate failures.
    EXPECT_EQ(decodeText(c.bytes, c.encoding), c.text);
}

// "Wilgotność: 45,2 %" as the climate logger writes it in each encoding.
INSTANTIATE_TEST_SUITE_P(
    InstrumentFiles, TextDecoding,
    testing::Values(
        DecodingCase{"Windows1250", "Wilgotno\x9c\xe6: 45,2 %\r\n", TextEncoding::Windows1250,
                     "Wilgotność: 45,2 %\r\n"},
        DecodingCase{"Windows1250CapitalLetters", "\x8c\x8f\xaf\xa3\xd1\xca\xc6 \xa5\xd3",
                     TextEncoding::Windows1250, "ŚŹŻŁŃĘĆ ĄÓ"},
        DecodingCase{"Utf16LittleEndianWithMark",
                     "\xff\xfeW\0i\0l\0g\0o\0t\0n\0o\0\x5b\x01\x07\x01:\0 \0"
                     "4\0005\0,\0002\0 \0%\0\r\0\n\0"s,
                     TextEncoding::Utf16LittleEndian, "Wilgotność: 45,2 %\r\n"},
        DecodingCase{"Utf16BigEndianWithMark", "\xfe\xff\0W\0i\0l\0g\0o\0t\0n\0o\x01\x5b\x01\x07"s,
                     TextEncoding::Utf16BigEndian, "Wilgotność"},
        DecodingCase{"Utf8WithMark", "\xef\xbb\xbfWilgotno\xc5\x9b\xc4\x87", TextEncoding::Utf8,
                     "Wilgotność"},
        DecodingCase{"Utf8WithoutMark", "Wilgotno\xc5\x9b\xc4\x87", TextEncoding::Utf8, "Wilgotność"},
        DecodingCase{"PlainAscii", "Average\t1,0\n", TextEncoding::Utf8, "Average\t1,0\n"},
        DecodingCase{"Empty", "", TextEncoding::Utf8, ""},
        // One byte that UTF-8 cannot hold makes the whole file Windows-1250.
        DecodingCase{"MostlyUtf8", "Wilgotno\xc5\x9b\xc4\x87 \x9c", TextEncoding::Windows1250,
                     "WilgotnoĹ›Ä‡ ś"},
        DecodingCase{"BinaryWithNul", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, TextEncoding::Windows1250,
                     std::nullopt},
        DecodingCase{"Utf16WithoutMark", "T\0e\0m\0p\0"s, TextEncoding::Utf8, std::nullopt},
        DecodingCase{"ByteUndefinedInWindows1250", "ab\x98\xff", TextEncoding::Windows1250, std::nullopt},
        DecodingCase{"Utf16LoneSurrogate", "\xff\xfe\x00\xd8 \0"s, TextEncoding::Utf16LittleEndian,
                     std::nullopt},
        DecodingCase{"Utf16CutInHalf", "\xff\xfeW\0i"s, TextEncoding::Utf16LittleEndian, std::nullopt},
        DecodingCase{"Utf8MarkWithInvalidBytes", "\xef\xbb\xbf\xc0\xaf", TextEncoding::Utf8, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The tests run under a Polish locale, where a byte-wise tolower may change bytes of a UTF-8 letter.
TEST(AsciiLower, LowersOnlyTheAsciiCapitals) {
    // Only A to Z change: the multi-byte capitals keep every byte, while D between them becomes d
    // and the ASCII letters in the rest are lowered.
    EXPECT_EQ(asciiLower("ŁÓDŹ Large [Pa] .PNG"), "ŁÓdŹ large [pa] .png");
    EXPECT_EQ(asciiLower(""), "");
}

TEST(TrimBlanks, TakesBlanksTabsAndLineEndsFromBothEnds) {
    // Blanks inside the text stay; a string of blanks alone becomes empty.
    EXPECT_EQ(trimBlanks(" \t Wełna 50\r\n"), "Wełna 50");
    EXPECT_EQ(trimBlanks(" \n\t"), "");
}

class InstrumentText : public testing::Test {
protected:
    const test::TempFolder folder;
    const fs::path dir = folder.path();
};

TEST_F(InstrumentText, EveryLineEndBecomesALineFeedAfterDecoding) {
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"a\r\nb\rc\nd\r\r\ne", "a\nb\nc\nd\n\ne"},
        {"\xff\xfe"
         "a\0\r\0\n\0b\0\r\0c\0"s,
         "a\nb\nc"},
        {"\xef\xbb\xbf\xc5\x9b\r\n", "ś\n"},
        {"\x9c\r", "ś\n"},
    };
    // A CR LF pair and a lone CR each become one LF, so "d\r\r\ne" gives two line ends; this holds
    // after UTF-16 and Windows-1250 decoding too, and a UTF-8 mark is dropped.
    for (const auto& c : cases) {
        // The same file is overwritten for each case.
        writeFileAtomic(dir / "plik.txt", c.bytes);
        EXPECT_EQ(readInstrumentText(dir / "plik.txt"), c.text);
    }
}

TEST_F(InstrumentText, AFileThatIsNotTextIsNamed) {
    // Written as a std::string literal so its NUL bytes are kept; the file is refused with a
    // message naming its full path, and a missing file is a FileError too.
    writeFileAtomic(dir / "obraz.txt", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s);
    EXPECT_THAT([&] { readInstrumentText(dir / "obraz.txt"); },
                testing::ThrowsMessage<FileError>(
                    testing::HasSubstr((dir / "obraz.txt").string() + " nie jest plikiem tekstowym")));
    EXPECT_THROW(readInstrumentText(dir / "brak.txt"), FileError);
}

} // namespace
} // namespace sonavel
