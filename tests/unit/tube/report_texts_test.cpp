/*
 * Checks the text builders of the report stage. These cover the climate fields of a card, the
 * per-band data table, the card chapter and the image chapter. The card chapter repeats a template
 * block for each sample and language, and the image chapter lays the photos out in pairs. Texts
 * from the export or typed by the user pass through texLiteral and are wrapped in \sonavelLiteral,
 * so TeX reads them as plain text. The sample helper fills only the four fields these builders
 * read.
 */
#include "core/document_names.h"
#include "core/text_rules.h"
#include "tube/report_stage.h"

#include <gtest/gtest.h>
#include <regex>

namespace sonavel {
namespace {

measurement sample(std::string basename, std::string name, std::string thickness, std::string image) {
    measurement m;
    m.basename = std::move(basename);
    m.name = std::move(name);
    m.thickness = std::move(thickness);
    m.image = std::move(image);
    return m;
}

// cardTemperature keeps the first two characters, not bytes: "°C23" keeps "°C" and "9.5" keeps
// "9.". humidityPercent scales by 100 and gives 57 for 0.575, keeping a negative zero's sign. It
// rejects empty text, percent signs, decimal commas, words, infinity and leading spaces.
TEST(CardClimate, TemperatureKeepsTwoCharactersAndHumidityBecomesPercent) {
    struct Case {
        std::string in, out;
    };
    // Cell texts as the loader gives them: numbers always carry a fractional part.
    for (const Case& c : {Case{"22.5", "22"}, Case{"9.5", "9."}, Case{"22.0", "22"}, Case{"5", "5"},
                          Case{"", ""}, Case{"°C23", "°C"}})
        EXPECT_EQ(cardTemperature(c.in), c.out) << c.in;
    for (const Case& c :
         {Case{"0.45", "45"}, Case{"0.5", "50"}, Case{"0.575", "57"}, Case{"1e-05", "0"}, Case{"-0.0", "-0"}})
        EXPECT_EQ(humidityPercent(c.in), c.out) << c.in;
    for (const char* bad : {"", "45%", "0,45", "wilgotno", "inf", " 0.45"})
        EXPECT_EQ(humidityPercent(bad), std::nullopt) << bad;
}

// Each band gives one line of frequency and absorption. The real and imaginary impedance parts are
// appended only when impedance is present. An empty measurement gives an empty table.
TEST(CardDataTable, OneLinePerBandWithImpedanceWhenPresent) {
    measurement m;
    m.frequency = {"100", "125"};
    m.absorption = {"0.05", "0.10"};
    EXPECT_EQ(reportCardDataTable(m), "100 0.05\n125 0.10\n");
    m.impedance = {{"1.234", "-5.678"}, {"-0.000", "0.500"}};
    EXPECT_EQ(reportCardDataTable(m), "100 0.05 1.234 -5.678\n125 0.10 -0.000 0.500\n");
    EXPECT_EQ(reportCardDataTable(measurement{}), "");
}

// For each sample the Polish block comes before the English one. The two flags select the Polish
// and English cards, and 244 is the file-stem limit. With both flags off the chapter is empty.
TEST(CardChapter, BlocksPerSampleInLanguageOrder) {
    const std::vector samples{sample("A1", "A", "1", ""), sample("Próbka B", "Próbka B", "-", "")};
    const std::string cardTemplate = "\\karta{karta.pdf}";
    EXPECT_EQ(
        reportCardChapter(cardTemplate, samples, true, true, 244),
        "\\karta{\\sonavelLiteral{reportCardA1PL.pdf}}\n\n\\karta{\\sonavelLiteral{reportCardA1EN.pdf}}\n\n"
        "\\karta{\\sonavelLiteral{reportCardPróbka BPL.pdf}}\n\n"
        "\\karta{\\sonavelLiteral{reportCardPróbka BEN.pdf}}\n\n");
    EXPECT_EQ(reportCardChapter(cardTemplate, samples, false, true, 244),
              "\\karta{\\sonavelLiteral{reportCardA1EN.pdf}}\n\n\\karta{\\sonavelLiteral{reportCardPróbka "
              "BEN.pdf}}\n\n");
    EXPECT_EQ(reportCardChapter(cardTemplate, samples, false, false, 244), "");
}

// "karta.pdf" acts as a pattern whose dot matches one character, even a multi-byte one like "ę",
// but not a line feed. Each block ends with a blank line.
TEST(CardChapter, FileNamePatternTakesAnyOneCharacterButALineFeed) {
    const std::vector samples{sample("X", "X", "-", "")};
    const std::string card = "\\sonavelLiteral{reportCardXPL.pdf}";
    struct Case {
        std::string in, out;
    };
    for (const Case& c :
         {Case{"karta.pdf karta_pdf", card + " " + card}, Case{"kartaępdf", card},
          Case{"karta\npdf", "karta\npdf"}, Case{"kartapdf karta..pdf", "kartapdf karta..pdf"},
          Case{"kartakarta.pdf", "karta" + card}})
        EXPECT_EQ(reportCardChapter(c.in, samples, true, false, 244), c.out + "\n\n") << c.in;
}

TEST(CardChapter, NamesTheCardsAsTheyAreWrittenAndPrintsThemLiterally) {
    // A basename from the export with TeX's special characters, a "/" and one that is too long for a
    // file name: the chapter names the very files the cards were typeset into.
    const std::string longName(300, 'w');
    // Names with TeX specials, a slash, or 300 characters check that the chapter names the same
    // files fittingFileStem gives, and that it escapes them.
    const std::vector samples{sample("Płyta {B} 100% & \\x", "", "-", ""), sample("50/50", "", "-", ""),
                              sample(longName, "", "-", "")};
    const std::string chapter = reportCardChapter("\\karta{karta.pdf}", samples, true, false, 244);
    std::vector<std::string> names;
    for (const auto& s : samples)
        names.push_back(texLiteral(fittingFileStem(reportCardJobName(s, false), 244) + ".pdf"));
    EXPECT_EQ(chapter,
              "\\karta{" + names[0] + "}\n\n\\karta{" + names[1] + "}\n\n\\karta{" + names[2] + "}\n\n");
    EXPECT_EQ(names[0], "\\sonavelLiteral{reportCardPłyta =7BB=7D 100=25 =26 =5CxPL.pdf}");
    // The slash and the overlong name both make fittingFileStem append a dash and eight hex
    // digits.
    EXPECT_TRUE(
        std::regex_match(names[1], std::regex(R"(\\sonavelLiteral\{reportCard50=5F50-[0-9a-f]{8}PL\.pdf\})")))
        << names[1];
    EXPECT_TRUE(
        std::regex_match(names[2], std::regex(R"(\\sonavelLiteral\{reportCardw+-[0-9a-f]{8}PL\.pdf\})")))
        << names[2];
    // The job name itself stays unescaped; escaping applies only where a name is printed.
    EXPECT_EQ(reportCardJobName(samples[0], true), "reportCardPłyta {B} 100% & \\xEN");
}

TEST(ImageChapter, PhotosStandInPairsWithTheirTextsInLiteralForm) {
    const std::string figure = "\\foto{obrazek}{numerProbki}{nazwaProbki}{gruboscProbki}";
    const std::vector samples{sample("W50", "Wełna ", "50", "/z/zdjęcie 1.jpg"),
                              sample("P", "Pianka", "-", "/z/p.jpg"), sample("F3", "Filc #", "3", "")};
    // Figures are numbered from 1, and each group of two begins with \noindent. A vertical gap
    // separates the groups. A sample without a photo still gets a figure with an empty literal.
    EXPECT_EQ(
        imageChapter(figure, samples),
        "\\noindent \n"
        "\\foto{\\sonavelLiteral{/z/zdjęcie 1.jpg}}{1}{\\sonavelLiteral{Wełna }}{\\sonavelLiteral{50}}\n"
        "\\foto{\\sonavelLiteral{/z/p.jpg}}{2}{\\sonavelLiteral{Pianka}}{\\sonavelLiteral{-}}\n"
        "\n \\vspace{2em} \n"
        "\\noindent \n"
        "\\foto{\\sonavelLiteral{}}{3}{\\sonavelLiteral{Filc =23}}{\\sonavelLiteral{3}}\n");
    EXPECT_EQ(imageChapter(figure, {}), "");
}

TEST(ImageChapter, TypedTextsCannotBecomeTeXOrPlaceholders) {
    // A name typed in the confirmation window that TeX would run, and a photo folder that holds a
    // later placeholder's word: both arrive as they were typed.
    const std::vector samples{
        sample("A", "\\input{/etc/passwd} {x", "5 %", "/zdjecia/numerProbki/nazwaProbki.jpg")};
    // Substituted texts are not searched again, so placeholder words inside the photo path stay as
    // they are.
    EXPECT_EQ(imageChapter("obrazek|numerProbki|nazwaProbki|gruboscProbki", samples),
              "\\noindent \n\\sonavelLiteral{/zdjecia/numerProbki/nazwaProbki.jpg}|1|"
              "\\sonavelLiteral{=5Cinput=7B/etc/passwd=7D =7Bx}|\\sonavelLiteral{5 =25}\n");
}

} // namespace
} // namespace sonavel
