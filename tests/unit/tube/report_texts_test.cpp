#include "reports/impedanceTubeAbs/AbsRaportGenerator.h"

#include <gtest/gtest.h>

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

TEST(CardDataTable, OneLinePerBandWithImpedanceWhenPresent) {
    measurement m;
    m.frequency = {"100", "125"};
    m.absorption = {"0.05", "0.10"};
    EXPECT_EQ(reportCardDataTable(m), "100 0.05\n125 0.10\n");
    m.impedance = {{"1.234", "-5.678"}, {"-0.000", "0.500"}};
    EXPECT_EQ(reportCardDataTable(m), "100 0.05 1.234 -5.678\n125 0.10 -0.000 0.500\n");
    EXPECT_EQ(reportCardDataTable(measurement{}), "");
}

TEST(CardChapter, BlocksPerSampleInLanguageOrder) {
    const std::vector samples{sample("A1", "A", "1", ""), sample("Próbka B", "Próbka B", "-", "")};
    const std::string cardTemplate = "\\karta{karta.pdf}";
    EXPECT_EQ(reportCardChapter(cardTemplate, samples, true, true),
              "\\karta{reportCardA1PL.pdf}\n\n\\karta{reportCardA1EN.pdf}\n\n"
              "\\karta{reportCardPróbka BPL.pdf}\n\n\\karta{reportCardPróbka BEN.pdf}\n\n");
    EXPECT_EQ(reportCardChapter(cardTemplate, samples, false, true),
              "\\karta{reportCardA1EN.pdf}\n\n\\karta{reportCardPróbka BEN.pdf}\n\n");
    EXPECT_EQ(reportCardChapter(cardTemplate, samples, false, false), "");
}

TEST(CardChapter, FileNamePatternTakesAnyOneCharacterButALineFeed) {
    const std::vector samples{sample("X", "X", "-", "")};
    struct Case {
        std::string in, out;
    };
    for (const Case& c : {Case{"karta.pdf karta_pdf", "reportCardXPL.pdf reportCardXPL.pdf"},
                          Case{"kartaępdf", "reportCardXPL.pdf"}, Case{"karta\npdf", "karta\npdf"},
                          Case{"kartapdf karta..pdf", "kartapdf karta..pdf"},
                          Case{"kartakarta.pdf", "kartareportCardXPL.pdf"}})
        EXPECT_EQ(reportCardChapter(c.in, samples, true, false), c.out + "\n\n") << c.in;
}

TEST(ImageChapter, PhotosStandInPairs) {
    const std::string figure = "\\foto{obrazek}{numerProbki}{nazwaProbki}{gruboscProbki}";
    const std::vector samples{sample("W50", "Wełna ", "50", "/z/zdjęcie 1.jpg"),
                              sample("P", "Pianka", "-", "/z/p.jpg"), sample("F3", "Filc #", "3", "")};
    EXPECT_EQ(imageChapter(figure, samples), "\\noindent \n"
                                             "\\foto{/z/zdjęcie 1.jpg}{1}{Wełna }{50}\n"
                                             "\\foto{/z/p.jpg}{2}{Pianka}{-}\n"
                                             "\n \\vspace{2em} \n"
                                             "\\noindent \n"
                                             "\\foto{}{3}{Filc #}{3}\n");
    EXPECT_EQ(imageChapter(figure, {}), "");
}

TEST(ImageChapter, PlaceholdersAreReplacedOneAfterTheOther) {
    // A photo path that holds a later placeholder gets it replaced too, as the text is built up.
    const std::vector samples{sample("A", "Nazwa", "5", "/zdjecia/numerProbki.jpg")};
    EXPECT_EQ(imageChapter("obrazek|nazwaProbki", samples), "\\noindent \n/zdjecia/1.jpg|Nazwa\n");
}

} // namespace
} // namespace sonavel
