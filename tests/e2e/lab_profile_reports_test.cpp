// Reports as the laboratory issues them: stage 2 of the impedance tube kind run for real with the test
// laboratory profile (tests/fixtures/lab-profile), the PDFs read back with pdftotext, pdfinfo and
// pdftohtml and, where only the picture can tell, rendered with pdftoppm; the example profile's warning;
// a missing or broken profile; and the commands that create and check a user's profile.

#include "platform/files.h"
#include "support/pdf_tools.h"
#include "support/stage_process.h"

#include <QProcessEnvironment>
#include <algorithm>
#include <cstdlib>
#include <gmock/gmock.h>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace sonavel::e2e {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

const fs::path labProfile = fs::path(SONAVEL_FIXTURES_DIR) / "lab-profile";
const fs::path exampleProfile = fs::path(SONAVEL_BIN_DIR) / "lab-profile-example";
const fs::path tubeFixtures = fs::path(SONAVEL_FIXTURES_DIR) / "tube";
const fs::path photos = fs::path(SONAVEL_SOURCE_DIR) / "examples" / "impedance-tube" / "zdjecia";
// 2026-03-19 00:00 UTC: the date of issue of every report made here.
const QString issueDay = "1773878400";

QString path(const fs::path& file) {
    return QString::fromStdString(file.string());
}

std::string pageText(const fs::path& pdf, int page) {
    return toolOutput("pdftotext",
                      {"-f", QString::number(page), "-l", QString::number(page), path(pdf), "-"});
}

std::string pdfInfo(const fs::path& pdf) {
    return toolOutput("pdfinfo", {path(pdf)});
}

int pageCount(const fs::path& pdf) {
    std::smatch match;
    const std::string info = pdfInfo(pdf);
    if (!std::regex_search(info, match, std::regex(R"(Pages:\s+(\d+))")))
        throw std::runtime_error("pdfinfo gives no page count for " + pdf.string());
    return std::stoi(match[1]);
}

// The bookmarks of a PDF: the outline items pdftohtml lists.
std::string bookmarks(const fs::path& pdf, const fs::path& scratch) {
    const fs::path out = scratch / "outline.xml";
    toolOutput("pdftohtml", {"-xml", "-i", "-q", "-f", "1", "-l", "1", path(pdf), path(out)});
    const std::string xml = readFileBytes(out);
    const auto from = xml.find("<outline>");
    return from == std::string::npos ? std::string() : xml.substr(from);
}

// The box of the first occurrence of a word, as pdftotext -bbox places it.
std::vector<double> wordBox(const fs::path& pdf, const std::string& word, int page) {
    const std::string html = toolOutput(
        "pdftotext", {"-bbox", "-f", QString::number(page), "-l", QString::number(page), path(pdf), "-"});
    std::smatch match;
    const std::regex box(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">)re" +
                         word + "</word>");
    if (!std::regex_search(html, match, box))
        throw std::runtime_error("no word \"" + word + "\" on page " + std::to_string(page) + " of " +
                                 pdf.string());
    return {std::stod(match[1]), std::stod(match[2]), std::stod(match[3]), std::stod(match[4])};
}

// One page rendered at 40 dpi, in grey or in colour: width, height and the pixels, row by row.
struct Picture {
    int width = 0, height = 0;
    std::string pixels;

    // In grey: how many pixels of the region carry print (small type at 40 dpi is mostly grey).
    int ink(int from, int to, int left, int right) const {
        int count = 0;
        for (int row = from; row < to; ++row)
            for (int column = left; column < right; ++column)
                if (static_cast<unsigned char>(pixels[static_cast<std::size_t>(row * width + column)]) < 220)
                    ++count;
        return count;
    }

    // In colour: how many pixels are light red, neither white nor dark.
    int reddish() const {
        int count = 0;
        for (std::size_t at = 0; at + 2 < pixels.size(); at += 3) {
            const int r = static_cast<unsigned char>(pixels[at]),
                      g = static_cast<unsigned char>(pixels[at + 1]),
                      b = static_cast<unsigned char>(pixels[at + 2]);
            if (r > 220 && g < r - 25 && b < r - 25 && g > 120)
                ++count;
        }
        return count;
    }

    // How many pixels of rows [from, to), columns [left, right) are clearly lighter or darker in `other`.
    int differences(const Picture& other, int from, int to, int left, int right) const {
        int count = 0;
        for (int row = from; row < to; ++row)
            for (int column = left; column < right; ++column) {
                const auto at = static_cast<std::size_t>(row * width + column);
                if (std::abs(static_cast<unsigned char>(pixels[at]) -
                             static_cast<unsigned char>(other.pixels[at])) > 64)
                    ++count;
            }
        return count;
    }
};

Picture render(const fs::path& pdf, int page, const fs::path& scratch, bool colour = false) {
    const fs::path stem = scratch / ("page" + std::to_string(page));
    QStringList arguments{
        "-r",      "40",      "-singlefile", "-f", QString::number(page), "-l", QString::number(page),
        path(pdf), path(stem)};
    if (!colour)
        arguments.prepend("-gray");
    toolOutput("pdftoppm", arguments);
    const std::string bytes = readFileBytes(stem.string() + (colour ? ".ppm" : ".pgm"));
    std::smatch match;
    if (!std::regex_search(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 40), match,
                           std::regex(R"(^P[56]\s+(\d+)\s+(\d+)\s+255\s)")))
        throw std::runtime_error("pdftoppm wrote no picture for " + pdf.string());
    return Picture{std::stoi(match[1]), std::stoi(match[2]), bytes.substr(match[0].length())};
}

std::string fileAnswer(const std::string& pattern, const fs::path& answer) {
    return R"({"dialog": "file", "filter": ")" + pattern + R"(", "answer": )" + quoted(answer.string()) + "}";
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

class LabProfileReports : public testing::Test {
protected:
    void SetUp() override { resources_ = copyAllResources(folder_.path() / "app", "impedanceTubeAbs"); }

    fs::path job(const std::string& name, const std::string& results, const std::string& exportFile) {
        const fs::path folder = folder_.path() / name;
        fs::create_directories(folder);
        fs::copy_file(tubeFixtures / results, folder / "resultsSheet.xlsm");
        fs::copy_file(tubeFixtures / exportFile, folder / "eksport.xls");
        return folder;
    }

    // Stage 2 of the tube kind with these answers and this profile folder.
    Finished stage(const std::vector<std::string>& answers, const fs::path& profile) {
        std::string list = "[\n";
        for (std::size_t i = 0; i < answers.size(); ++i)
            list += answers[i] + (i + 1 < answers.size() ? ",\n" : "\n");
        const fs::path file = folder_.path() / "answers.json";
        writeFileAtomic(file, list + "]\n");
        return ChildProcess(tubeStage(2, resources_),
                            answeredEnvironment(
                                file, {{"LAB_PROFILE", path(profile)}, {"SOURCE_DATE_EPOCH", issueDay}}))
            .finish();
    }

    TempFolder folder_;
    fs::path resources_;
};

TEST_F(LabProfileReports, TubeReportsCarryTheLaboratoryEachSampleAndTheSignatories) {
    const fs::path folder = job("Zlecenie 31", "results_all_options.xlsm", "export_stage.xls");
    const std::string none = R"({"dialog": "confirm", "answer": null})";
    const Finished outcome = stage(
        {fileAnswer("*.xlsm", folder / "resultsSheet.xlsm"), fileAnswer("*.xls", folder / "eksport.xls"),
         R"({"dialog": "files", "answer": [)" + quoted((photos / "zdjęcie wełna.jpg").string()) + ", " +
             quoted((photos / "zdjęcie pianka.jpg").string()) + "]}",
         R"({"dialog": "files", "answer": [)" + quoted((photos / "zdjęcie filc.jpg").string()) + "]}", none,
         none, none, R"({"dialog": "yesno", "answer": false})"},
        labProfile);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    // The export's microphone spacing of the large tube is not the profile's: the report prints the
    // export's, and the operator is told which cell says so. Nothing else is amiss.
    EXPECT_THAT(outcome.out,
                HasSubstr("Uwaga: odległość mikrofonów rury \"Rura Ø 100\" (Large) w eksporcie rury"));
    EXPECT_THAT(outcome.out, HasSubstr("arkusz \"Project Setup\", komórka B3: 50 mm) różni się od podanej w "
                                       "profilu laboratorium (45 mm)"));
    EXPECT_EQ(occurrences(outcome.out, "Uwaga"), 1u) << outcome.out;
    const fs::path report = folder / "raport";

    // Each sample as its cards showed it: its own tube, range, climate, identification and air gap.
    EXPECT_EQ(readFileBytes(report / "sampleConditions.tsv"),
              "1\tWełna mineralna \t50\tLarge\t100\t3200\t22\t45\tP-101/1\t0\tWełna mineralna "
              "\t50\tLarge\t100\t3200\t22\t45\tP-101/1\t0\n"
              "2\tPianka PU \t25\tSmall\t1008\t12800\t22\t45\tP-101/2\t20\tPianka PU "
              "\t25\tSmall\t1008\t12800\t22\t45\tP-101/2\t20\n"
              "3\tFilc (szary) #\t3\tCombined\t100\t12800\t22\t45\t\t\tFilc (szary) "
              "#\t3\tCombined\t100\t12800\t22\t45\t\t\n");

    const fs::path main = report / "Zlecenie 31.pdf";
    const int pages = pageCount(main);
    const std::string polish = pdfFlatText(main);
    SCOPED_TRACE(polish);
    for (const std::string& part : std::vector<std::string>{
             // The laboratory, its accreditation and the date of issue beside the operator's cover date.
             "Laboratorium Akustyki Budowlanej LABAKUS Ł&K Sp. z o.o.", "ul. Cicha 7/9, 30-059 Kraków",
             "tel. +48 12 345 67 89, e-mail: biuro_akustyka@test.example, akustyka.test.example",
             "Laboratorium akredytowane przez Polskie Centrum Akredytacji, numer akredytacji AB 1234.",
             "Metoda PN-EN ISO 10534-2 jest objęta zakresem akredytacji nr AB 1234.", "grudzień 2026",
             "Data wydania: 19.03.2026", "Zleceniodawca", "Firma Testowa Sp. z o.o.",
             "E-mail kierownika pracy", "lab@example.org",
             // Method with the standard's edition, tubes with the export's spacing, mounting, equipment
             // as of the measurement day, uncertainty, static pressure, deviations.
             "zgodnie z normą PN-EN ISO 10534-2:2023-05", "Rura Ø 100", "Rura Ø 29", "50 mm", "29,5 mm",
             "Próbki umieszczono w uchwycie przed sztywnym tłem.", "RT-4206", "SN-2734561", "14.03.2026",
             "MK-4187", "SN-1001, SN-1002", "15.03.2026", "Ciśnienie statyczne", "100,8 kPa",
             "Odstępstwa od metody Brak.",
             // The job's receipt of the items and the laboratory's identification of each.
             "Data przyjęcia próbek 10.11.2026", "Próbki suche, bez uszkodzeń", "P-101/1", "P-101/2",
             "Szczelina powietrzna", "20 mm",
             "Niepewność rozszerzona współczynnika pochłaniania wynosi 0,04 (k = 2).",
             // Every sample with its own tube, range and climate.
             "Rura Ø 100 (Ø 100 mm)", "100–3200 Hz", "Rura Ø 29 (Ø 29,5 mm)", "1008–12800 Hz",
             "Rura Ø 100 i Rura Ø 29, wyniki połączone", "100–12800 Hz", "22 °C", "45 %",
             // The negative coefficient and the negative real part are footnoted.
             "Zmierzony współczynnik pochłaniania był w tym paśmie ujemny",
             "Część rzeczywista impedancji względnej jest w tym paśmie ujemna",
             "Wyniki odnoszą się wyłącznie do badanych próbek.",
             // Signatories with their roles, and the end of the report.
             // Signatories: the first approver of the kind with her function, under a neutral label;
             // the binding language version.
             "Wykonali:", "mgr inż. Jan Nowak",
             "Zatwierdzenie sprawozdania:", "prof. dr hab. inż. Zofia Wiśniewska", "Kierownik Laboratorium",
             "wiążąca jest wersja polska", "Koniec sprawozdania", "Strona 1 z " + std::to_string(pages),
             "Strona " + std::to_string(pages) + " z " + std::to_string(pages)})
        EXPECT_THAT(polish, HasSubstr(part));
    // Every page names the report in its header and footer and counts itself. A card's page also holds
    // the card's own header and footer, clipped from sight under the report's but not from a text
    // reader, which merges the two lines; its page count is checked by picture below.
    for (int page = 1; page <= pages; ++page) {
        const std::string text = pageText(main, page);
        if (text.find("Karta wyników nr") != std::string::npos)
            continue;
        EXPECT_GE(occurrences(text, "Sprawozdanie z badań nr LA-101/2026"), 2u) << "page " << page;
        EXPECT_THAT(text, HasSubstr("Strona " + std::to_string(page) + " z " + std::to_string(pages)));
    }
    // The chamber's room and instruments are not this report's, nor the instrument retired before the
    // measurement.
    for (const std::string& part :
         std::vector<std::string>{"DD-4292", "Komora K1", "Laboratorium Akustyczne", "MK-4100", "TH-9",
                                  "Zatwierdziła", "Raport z badań", "Lewandowski"})
        EXPECT_THAT(polish, Not(HasSubstr(part)));

    // Every document, main report and cards alike, keeps its text clear of the 10 mm along the paper's
    // edges that printers clip, however long the laboratory's name; no line of Polish text ends with a
    // one-letter word.
    for (const std::string& name : pdfsIn(report)) {
        EXPECT_THAT(wordsNearTheEdges(report / name, 10.0), IsEmpty()) << name;
        if (!name.ends_with("EN.pdf"))
            EXPECT_THAT(linesEndingWithOneLetterWord(report / name), IsEmpty()) << name;
    }

    const std::string info = pdfInfo(main);
    for (const std::string& part :
         std::vector<std::string>{"Title:           Sprawozdanie z badań nr LA-101/2026",
                                  "Author:          Laboratorium Akustyki Budowlanej LABAKUS Ł&K Sp. z o.o.",
                                  "Subject:         Współczynnik pochłaniania dźwięku w rurze impedancyjnej",
                                  "Keywords:        pochłanianie dźwięku, rura impedancyjna"})
        EXPECT_THAT(info, HasSubstr(part));
    const std::string outline = bookmarks(main, folder_.path());
    for (const std::string& chapter : std::vector<std::string>{"Dane zlecenia", "Przedmiot badań",
                                                               "Metoda badań", "Wyniki badań", "Podpisy"})
        EXPECT_THAT(outline, HasSubstr(chapter));

    // The English report in English wherever the program has the words.
    const fs::path mainEN = report / "Zlecenie 31EN.pdf";
    const int pagesEN = pageCount(mainEN);
    const std::string english = pdfFlatText(mainEN);
    {
        SCOPED_TRACE(english);
        for (const std::string& part :
             std::vector<std::string>{"LABAKUS Ł&K Building Acoustics Laboratory Ltd.",
                                      "7/9 Cicha Street, 30-059 Cracow, Poland",
                                      "Laboratory accredited by Polish Centre for Accreditation",
                                      "Date of issue: 2026-03-19",
                                      "December 2026",
                                      "Client",
                                      "according to EN ISO 10534-2:2023",
                                      "Tube Ø 100 (Ø 100 mm)",
                                      "Tube Ø 100 (Ø 100 mm) and Tube Ø 29 (Ø 29.5 mm), results combined",
                                      "Items received on 2026-11-10",
                                      "Dry samples, undamaged",
                                      "Static pressure",
                                      "100.8 kPa",
                                      "Deviations from the method None.",
                                      "The samples were placed in the holder in front of a rigid backing",
                                      "Impedance tube",
                                      "0.04 (k = 2)",
                                      "Performed by:",
                                      "Report approved by:",
                                      "Prof. Zofia Wiśniewska, DSc, PhD, Eng.",
                                      "Head of the Laboratory",
                                      "the Polish version is binding",
                                      "End of report",
                                      "Page " + std::to_string(pagesEN) + " of " + std::to_string(pagesEN)})
            EXPECT_THAT(english, HasSubstr(part));
        for (const std::string& part : std::vector<std::string>{
                 "Strona", "Data wydania", "Zleceniodawca", "Wykonali", "Zatwierdziła", "Rura Ø", "Koniec",
                 "Niepewność", "Wyposażenie", "tel.", "Próbki suche", "Data przyjęcia", "Brak."})
            EXPECT_THAT(english, Not(HasSubstr(part)));
        EXPECT_THAT(pdfInfo(mainEN),
                    HasSubstr("Author:          LABAKUS Ł&K Building Acoustics Laboratory Ltd."));
    }

    // A card on its own says what it is in its header and footer (real text), counts its own page, names
    // the profile's tube, states the accreditation under the mark and marks the impedance, which the
    // scope leaves out.
    const fs::path card = report / "reportCardWełna mineralna 50PL.pdf";
    EXPECT_EQ(pageCount(card), 1);
    const std::string cardText = pdfFlatText(card);
    for (const std::string& part : std::vector<std::string>{
             "Laboratorium Akustyki Budowlanej LABAKUS Ł&K Sp. z o.o.", "Zleceniodawca",
             "Firma Testowa Sp. z o.o.", "Karta wyników nr 1 do sprawozdania z badań nr LA-101/2026",
             "Strona 1 z 1", "Data wydania: 19.03.2026", "PN-EN ISO 10534-2:2023-05", "Rura Ø 100 (Ø 100 mm)",
             "P-101/1", "0,04 (k = 2)", "100,8 kPa",
             "Laboratorium akredytowane przez Polskie Centrum Akredytacji, numer akredytacji AB 1234.",
             "* Wynik nieobjęty zakresem akredytacji."})
        EXPECT_THAT(cardText, HasSubstr(part)) << cardText;
    EXPECT_EQ(occurrences(cardText, "Karta wyników nr 1 do sprawozdania z badań nr LA-101/2026"), 2u);
    EXPECT_THAT(pdfInfo(card),
                HasSubstr("Author:          Laboratorium Akustyki Budowlanej LABAKUS Ł&K Sp. z o.o."));

    // Inside the report the card keeps its size and place on the page (the two frames are the same), and
    // the page shows the report's header and footer only: they look as on a page without a card.
    int cardPage = 0;
    for (int page = 1; page <= pages && cardPage == 0; ++page)
        if (pageText(main, page).find("Wartości w pasmach tercjowych") != std::string::npos)
            cardPage = page;
    ASSERT_GT(cardPage, 2);
    const std::vector<double> alone = wordBox(card, "Wartości", 1);
    const std::vector<double> inside = wordBox(main, "Wartości", cardPage);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(alone[i], inside[i], 0.05) << i;
    // The page before the first card is a page of text under the same header and footer. A second
    // header or footer would differ from it in hundreds of pixels; rendering alone moves a few.
    const Picture withCard = render(main, cardPage, folder_.path());
    const Picture plain = render(main, cardPage - 1, folder_.path());
    ASSERT_EQ(withCard.width, plain.width);
    ASSERT_EQ(withCard.height, plain.height);
    const int top = withCard.height * 33 / 297, bottom = withCard.height * 24 / 297;
    EXPECT_LE(withCard.differences(plain, 0, top, 0, withCard.width), 20) << "header";
    // The footer's left part: the report number (the page number on the right differs).
    EXPECT_LE(withCard.differences(plain, withCard.height - bottom, withCard.height, 0, withCard.width / 2),
              20)
        << "footer";
    // The card's own laboratory block is the report's (its document line says what the card is); its
    // footer's page count prints where the report's stands.
    const Picture alonePicture = render(card, 1, folder_.path());
    const int labBlock = withCard.height * 24 / 297;
    EXPECT_LE(alonePicture.differences(plain, 0, labBlock, 0, plain.width), 20) << "card header";
    EXPECT_GT(alonePicture.ink(plain.height - bottom, plain.height, plain.width * 3 / 4, plain.width), 10)
        << "card footer";
}

TEST_F(LabProfileReports, TheExampleProfileIsAnnouncedAndMarksEveryPage) {
    const fs::path folder = job("Przykład", "results_no_options.xlsm", "export_no_impedance.xls");
    const Finished outcome = stage(
        {fileAnswer("*.xlsm", folder / "resultsSheet.xlsm"), fileAnswer("*.xls", folder / "eksport.xls"),
         R"({"dialog": "files", "answer": [)" + quoted((photos / "zdjęcie filc.jpg").string()) + ", " +
             quoted((photos / "zdjęcie pianka.jpg").string()) + "]}",
         R"({"dialog": "confirm", "answer": null})", R"({"dialog": "confirm", "answer": null})",
         R"({"dialog": "yesno", "answer": false})"},
        exampleProfile);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr(": Uwaga: profil laboratorium " + exampleProfile.string() +
                                       " jest przykładem (example = yes): raport zawiera PRZYKŁADOWE dane "
                                       "laboratorium i nie może zostać wydany."));
    const fs::path main = folder / "raport" / "Przykład.pdf";
    EXPECT_THAT(pdfFlatText(main), HasSubstr("Laboratorium Akustyczne PRZYKŁAD"));
    // Across every page, in light red, the warning that the report must not be issued; a text reader
    // finds it on every page too.
    for (int page = 1; page <= pageCount(main); ++page) {
        EXPECT_GT(render(main, page, folder_.path(), true).reddish(), 500) << "page " << page;
        EXPECT_THAT(pageText(main, page),
                    HasSubstr("PRZYKŁADOWE DANE LABORATORIUM SPRAWOZDANIA NIE WOLNO WYDAĆ"))
            << "page " << page;
    }
}

TEST_F(LabProfileReports, AMissingOrBrokenProfileEndsTheStageBeforeAnyDialog) {
    const fs::path broken = folder_.path() / "broken";
    fs::copy(labProfile, broken, fs::copy_options::recursive);
    std::string text = readFileBytes(broken / "profile.ini");
    text.replace(text.find("volume = 203.7"), 14, "volume = duża");
    writeFileAtomic(broken / "profile.ini", text);
    struct Case {
        fs::path profile;
        std::vector<std::string> mentions;
    };
    for (const Case& c :
         {Case{folder_.path() / "nowhere",
               {(folder_.path() / "nowhere" / "profile.ini").string(), "sonavel --create-lab-profile"}},
          Case{broken, {(broken / "profile.ini").string(), "[chamber]", "\"volume\"", "duża"}}}) {
        // No answers at all: a dialog would end the stage with a different error.
        const Finished outcome = stage({}, c.profile);
        EXPECT_EQ(outcome.exitCode, 1) << outcome.out;
        for (const std::string& mention : c.mentions)
            EXPECT_THAT(outcome.err, HasSubstr(mention));
        EXPECT_THAT(outcome.err, Not(HasSubstr("odpowiedzi")));
    }
    EXPECT_FALSE(fs::exists(resources_ / "lastPath.txt"));
}

// The user's profile is made from the example where the settings say, once; the check names what each
// kind's reports still lack.
TEST_F(LabProfileReports, CreateAndCheckTheUsersProfile) {
    const fs::path config = folder_.path() / "config";
    const auto command = [&](const QString& argument) {
        QProcessEnvironment environment = headlessEnvironment({{"XDG_CONFIG_HOME", path(config)}});
        environment.remove("LAB_PROFILE");
        ChildProcess process({argument}, environment);
        return process.finish();
    };
    const fs::path profile = config / "sonavel" / "lab" / "profile.ini";

    Finished outcome = command("--create-lab-profile");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr("Utworzono profil laboratorium z przykładu: " + profile.string()));
    EXPECT_EQ(readFileBytes(profile), readFileBytes(exampleProfile / "profile.ini"));

    // Complete, but the example's data: no report made with it may be issued.
    outcome = command("--check-lab-profile");
    EXPECT_EQ(outcome.exitCode, 1) << outcome.out << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr("jest przykładem"));
    EXPECT_THAT(outcome.out, HasSubstr("raporty rury impedancyjnej: profil kompletny"));
    EXPECT_THAT(outcome.out, HasSubstr("raporty komory pogłosowej: profil kompletny"));

    // The laboratory's own text survives a second creation; what one kind lacks shows in the check.
    std::string text = readFileBytes(profile);
    text.replace(text.find("\nexample = yes\n"), 15, "\nexample = no\n");
    const auto chamber = text.find("[chamber]");
    text.erase(chamber, text.find("\n[", chamber) + 1 - chamber);
    writeFileAtomic(profile, text);
    outcome = command("--create-lab-profile");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_THAT(outcome.out, HasSubstr("już istnieje"));
    EXPECT_EQ(readFileBytes(profile), text);
    outcome = command("--check-lab-profile");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_THAT(outcome.out, Not(HasSubstr("jest przykładem")));
    EXPECT_THAT(outcome.out, HasSubstr("raporty rury impedancyjnej: profil kompletny"));
    EXPECT_THAT(outcome.out,
                HasSubstr("raporty komory pogłosowej: profil laboratorium, plik " + profile.string() +
                          ": raport rodzaju \"chamber\" wymaga sekcji [chamber]"));
}

} // namespace
} // namespace sonavel::e2e
