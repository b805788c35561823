// The laboratory profile: reading and checking profile.ini, where the settings put the profile, the
// TeX file the documents read, and making a user's profile from the example.

#include "core/lab_profile.h"
#include "core/lab_profile_command.h"
#include "core/lab_profile_tex.h"
#include "platform/application_folder.h"
#include "support/pipeline_support.h"
#include "support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sonavel {
namespace {

namespace fs = std::filesystem;
using test::readWhole;
using test::writeWhole;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The fixture profile the tests read as it is; tests that change it work on a ProfileCopy.
const fs::path testProfile = fs::path(SONAVEL_FIXTURES_DIR) / "lab-profile";
// The example shipped with the program, the one createLabProfile copies for a user.
const fs::path exampleProfile = fs::path(SONAVEL_SOURCE_DIR) / "resources" / "lab-profile-example";

// A copy of the test profile whose profile.ini the test may change.
class ProfileCopy {
public:
    // Copies the whole fixture folder, images included, into the scratch folder and keeps the
    // unchanged profile.ini text as the base of every replace.
    ProfileCopy() {
        fs::copy(testProfile, folder(), fs::copy_options::recursive);
        text_ = readWhole(file());
    }
    fs::path folder() const { return scratch_.path() / "lab"; }
    fs::path file() const { return folder() / "profile.ini"; }
    const std::string& text() const { return text_; }
    // Writes the test profile with `from` (which must occur) replaced by `to`.
    void replace(const std::string& from, const std::string& to) const {
        std::string changed = text_;
        const auto at = changed.find(from);
        if (at == std::string::npos)
            throw std::logic_error("the test profile has no \"" + from + "\"");
        changed.replace(at, from.size(), to);
        writeWhole(file(), changed);
    }

private:
    // Owns the scratch folder; the copied profile is deleted with the object.
    test::TempFolder scratch_;
    std::string text_;
};

// The error that reading the profile gives, or "" when it reads.
std::string readError(const fs::path& folder, std::string_view kind = {}) {
    try {
        readLabProfile(folder, kind);
    } catch (const LabProfileError& error) {
        return error.what();
    }
    return "";
}

// Both profiles must read with no kind and with each of the two kinds.
TEST(LabProfile, TheExampleAndTheTestProfileServeBothKinds) {
    for (const char* kind : {"", "tube", "chamber"}) {
        EXPECT_EQ(readError(exampleProfile, kind), "") << kind;
        EXPECT_EQ(readError(testProfile, kind), "") << kind;
    }
    // Only the shipped example is flagged; the fixture is read as a real profile.
    EXPECT_TRUE(readLabProfile(exampleProfile).example);

    const LabProfile profile = readLabProfile(testProfile);
    EXPECT_FALSE(profile.example);
    EXPECT_EQ(profile.name, (BilingualText{"Laboratorium Akustyki Budowlanej LABAKUS Ł&K Sp. z o.o.",
                                           "LABAKUS Ł&K Building Acoustics Laboratory Ltd."}));
    // Continuation lines are the address's lines; in other texts they run on.
    EXPECT_EQ(profile.address.polish, "ul. Cicha 7/9\n30-059 Kraków");
    EXPECT_EQ(profile.logo, testProfile / "logo.png");
    EXPECT_EQ(profile.accreditationMark, testProfile / "mark.pdf");
    // Accreditation and exclusions are per kind: tube is accredited and excludes impedance,
    // chamber is neither.
    EXPECT_TRUE(profile.accredited("tube"));
    EXPECT_FALSE(profile.accredited("chamber"));
    EXPECT_THAT(profile.excluded("tube"), ElementsAre("impedance"));
    EXPECT_TRUE(profile.excluded("chamber").empty());
    // The fixture names the document sprawozdanie, the term later printed in \labReportTerm.
    EXPECT_EQ(profile.reportTerm, ReportTerm::Sprawozdanie);
    EXPECT_EQ(profile.performedRole, (BilingualText{"Wykonali", "Performed by"}));
    EXPECT_EQ(profile.approvedRole, (BilingualText{"Zatwierdzenie sprawozdania", "Report approved by"}));
    ASSERT_EQ(profile.approvers.size(), 2u);
    EXPECT_EQ(profile.approvers[1],
              (LabApprover{{"dr inż. Tomasz Lewandowski", "dr inż. Tomasz Lewandowski"},
                           {"Zastępca Kierownika Laboratorium", "Deputy Head of the Laboratory"},
                           {"chamber"}}));
    // approversOf keeps those whose kinds include the given one: the second approver covers only
    // chamber, so tube gets one and chamber both.
    ASSERT_EQ(profile.approversOf("tube").size(), 1u);
    EXPECT_EQ(profile.approversOf("tube").front()->name.english, "Prof. Zofia Wiśniewska, DSc, PhD, Eng.");
    EXPECT_EQ(profile.approversOf("chamber").size(), 2u);
    // A standard without an English designation keeps the Polish one in English reports.
    EXPECT_EQ(profile.standardRating, (BilingualText{"PN-EN ISO 11654:1999", "PN-EN ISO 11654:1999"}));
    ASSERT_EQ(profile.tubes.size(), 2u);
    // The ini's decimal comma, diameter = 29,5, is stored with a point; the last two values are
    // the low and high ones whose order the error cases check.
    EXPECT_EQ(profile.tubes[1], (LabTube{"Small", {"Rura Ø 29", "Tube Ø 29"}, "29.5", "20", "500", "6300"}));
    ASSERT_TRUE(profile.chamber);
    EXPECT_EQ(profile.chamber->volume, "203.7");
    EXPECT_EQ(profile.chamber->sourcePositions, "2");
    EXPECT_EQ(profile.chamber->microphonePositions, "6");
    EXPECT_THAT(profile.chamber->decayMethod.english, HasSubstr("interrupted pink noise"));
    EXPECT_THAT(profile.chamber->diffusers.polish, HasSubstr("14 dyfuzorów"));
    // Every instrument of both kinds, the retired and the not yet bought included; calibrations
    // are dates as written, the interval a number of months.
    ASSERT_EQ(profile.equipment.size(), 6u);
    EXPECT_EQ(profile.equipment[1], (LabEquipment{"tube",
                                                  {"Mikrofony ¼ cala", "¼-inch microphones"},
                                                  "MK-4187",
                                                  "SN-1001, SN-1002",
                                                  {"2025-03-15", "2026-03-15"},
                                                  12,
                                                  "",
                                                  ""}));
    EXPECT_EQ(profile.equipment[4].until, "2025-01-31");
    EXPECT_EQ(profile.equipment[5].since, "2027-04-15");
}

// A profile without the optional labels gets the gender-neutral defaults; the Polish name of the document
// may be the laboratory's older "raport"; a calibration history may come in any order.
TEST(LabProfile, DefaultsAndChoicesOfTheLaboratory) {
    ProfileCopy copy;
    std::string text = copy.text();
    // Removes the whole [signatures] section, from its header up to [standards], so both role
    // labels fall back to their defaults.
    text.erase(text.find("[signatures]"), text.find("[standards]") - text.find("[signatures]"));
    // 16 is the length of "logo = logo.png\n"; the report key is added right after it.
    text.replace(text.find("logo = logo.png\n"), 16, "logo = logo.png\nreport = raport\n");
    // 35 is the length of the fixture's calibrated line; the new one mixes blank and comma
    // separators and is out of order, and the reader returns the dates sorted.
    text.replace(text.find("calibrated = 2025-03-15, 2026-03-15"), 35,
                 "calibrated = 2026-03-15 2024-03-01,2025-03-15");
    writeWhole(copy.file(), text);
    const LabProfile profile = readLabProfile(copy.folder(), "tube");
    EXPECT_EQ(profile.performedRole, (BilingualText{"Wykonali", "Performed by"}));
    EXPECT_EQ(profile.approvedRole, (BilingualText{"Zatwierdzenie", "Approved by"}));
    EXPECT_EQ(profile.reportTerm, ReportTerm::Raport);
    EXPECT_THAT(profile.equipment[1].calibrations, ElementsAre("2024-03-01", "2025-03-15", "2026-03-15"));
}

// Every broken profile names the file, and the line, section and key where they help.
TEST(LabProfile, ABrokenProfileNamesTheFileTheLineAndTheKey) {
    struct Case {
        std::string from, to;
        std::vector<std::string> mentions;
    };
    // Each case swaps the first occurrence of from for to and expects every mention in the
    // message; line numbers are those of the changed file, and a removed required key gives a brak
    // klucza message naming its section.
    const std::vector<Case> cases = {
        {"calibrated = 2026-03-14",
         "calibrated = 14.03.2026",
         {"wiersz 91", "[equipment]", "\"calibrated\"", "RRRR-MM-DD", "14.03.2026"}},
        {"calibrated = 2026-03-14", "calibrated = 2026-02-30", {"\"calibrated\"", "2026-02-30"}},
        {"calibrated = 2025-03-15, 2026-03-15",
         "calibrated = 2025-03-15, 2026-13-15",
         {"\"calibrated\"", "2026-13-15"}},
        {"interval = 24", "interval = dwa lata", {"\"interval\"", "liczby całkowitej", "dwa lata"}},
        {"interval = 24", "interval = 0", {"\"interval\"", "0"}},
        {"since = 2027-04-15",
         "since = 2027-04-15\nuntil = 2027-01-01",
         {"\"until\"", "przed jego początkiem"}},
        {"approved = Zatwierdzenie sprawozdania\n",
         "approved = Zatwierdził\napproved.function = Kierownik\n",
         {"\"approved.function\"", "[approver]", "wcześniejszej wersji"}},
        {"excluded.tube = impedance",
         "excluded.tube = impedance dla",
         {"\"excluded.tube\"", "\"dla\"", "absorption, impedance"}},
        {"logo = logo.png", "logo = logo.png\nreport = protokół", {"\"report\"", "sprawozdanie", "protokół"}},
        {"kinds = chamber\n", "kinds = room\n", {"[approver]", "\"kinds\"", "room"}},
        {"function = Zastępca Kierownika Laboratorium\n", "", {"[approver]", "brak klucza \"function\""}},
        {"sources = 2", "sources = 2,5", {"\"sources\"", "2,5"}},
        {"name.en = LABAKUS Ł&K Building Acoustics Laboratory Ltd.\n",
         "",
         {"[laboratory]", "brak klucza \"name.en\""}},
        {"web = akustyka.test.example",
         "wwww = akustyka.test.example",
         {"wiersz 14", "nieznany klucz", "wwww"}},
        {"[chamber]", "[komora]", {"nieznana sekcja [komora]"}},
        {"[signatures]", "[laboratory]", {"[laboratory]", "tylko raz"}},
        {"diameter = 29,5", "diameter = sto", {"\"diameter\"", "sto"}},
        {"volume = 203.7", "volume = -5", {"\"volume\"", "-5"}},
        {"logo = logo.png", "logo = brak.png", {"\"logo\"", "nie ma pliku", "brak.png"}},
        {"logo = logo.png", "logo = logo.bmp", {"\"logo\"", "PDF, PNG albo JPG"}},
        {"size = Small", "size = Medium", {"\"size\"", "Medium"}},
        {"low = 500", "low = 7000", {"\"high\"", "większa od dolnej"}},
        {"size = Small", "size = Large", {"\"size\"", "już opisana"}},
        {"kinds = tube", "kinds = tube room", {"\"kinds\"", "room"}},
        {"kind = chamber", "kind = komora", {"\"kind\"", "komora"}},
        {"\n[signatures]\n", "\n[signatures]\nWykonali\n", {"wiersz 30", "klucz = wartość", "Wykonali"}},
        {"# The laboratory", "name = X\n# The laboratory", {"wiersz 1", "przed pierwszą sekcją"}},
        {"  30-059 Kraków\naddress.en",
         "  30-059 Kraków\naddress = again\naddress.en",
         {"drugi raz", "address"}},
        {"number = AB 1234", "number = AB 1234\n  \xB3\xF3", {"wiersz 21", "UTF-8"}},
        {"body = Polskie Centrum Akredytacji\n", "", {"[accreditation]", "brak klucza \"body\""}},
        {"[uncertainty]\ntube = Niepewność rozszerzona współczynnika pochłaniania wynosi 0,04 (k = 2).\n",
         "[uncertainty]\n",
         {"[uncertainty]", "\"tube\"", "polskiej"}},
    };
    // A fresh copy per case, so each error comes from one change only.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        ProfileCopy copy;
        copy.replace(c.from, c.to);
        const std::string error = readError(copy.folder());
        // ASSERT stops the case here when the broken profile was read after all.
        ASSERT_NE(error, "");
        // Every message must also name the profile.ini path of the copy.
        EXPECT_THAT(error, HasSubstr(copy.file().string()));
        for (const std::string& mention : c.mentions)
            EXPECT_THAT(error, HasSubstr(mention));
    }
}

// A profile may lack what only one kind needs: reading for that kind fails naming the key and
// section, while the other kind still reads.
TEST(LabProfile, EachKindAsksForWhatItsReportsPrint) {
    struct Case {
        std::string from, to, kind;
        std::vector<std::string> mentions;
    };
    // The cases drop the whole [chamber] section, the air standard, the chamber's microphone count
    // or its diffusers, or narrow the only tube approver to chamber; the renamed [mounting]
    // section has no kind and must fail with none.
    const std::vector<Case> cases = {
        {"[chamber]\nname = Komora K1\nname.en = Room K1\nvolume = 203.7\nsurface = 211.5\ndecay = metoda "
         "przerwanego szumu różowego, średnia z 3 zaników w każdym położeniu\ndecay.en = interrupted pink "
         "noise method, the mean of 3 decays at each position\nsources = 2\nmicrophones = 6\ndiffusers = 14 "
         "dyfuzorów z płyt akrylowych (1,2 m × 1,0 m), zawieszonych losowo\ndiffusers.en = 14 diffusers of "
         "acrylic sheets (1.2 m × 1.0 m), hung at random\n\n",
         "",
         "chamber",
         {"\"chamber\"", "[chamber]"}},
        {"air = PN-ISO 9613-1:2000\n", "", "chamber", {"\"air\"", "[standards]"}},
        {"microphones = 6\n", "", "chamber", {"\"microphones\"", "[chamber]"}},
        {"diffusers = 14 dyfuzorów z płyt akrylowych (1,2 m × 1,0 m), zawieszonych losowo\ndiffusers.en = 14 "
         "diffusers of acrylic sheets (1.2 m × 1.0 m), hung at random\n",
         "",
         "chamber",
         {"\"diffusers\"", "[chamber]"}},
        {"kinds = tube chamber\n",
         "kinds = chamber\n",
         "tube",
         {"[approver]", "kinds", "tube", "zatwierdzać"}},
        {"[mounting]", "[mounting-old]", "", {"[mounting-old]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        ProfileCopy copy;
        copy.replace(c.from, c.to);
        const std::string error = readError(copy.folder(), c.kind);
        for (const std::string& mention : c.mentions)
            EXPECT_THAT(error, HasSubstr(mention));
        // The other kind's reports do not need what this one lacks.
        if (!c.kind.empty()) {
            // The renamed-section case has no kind, so there is no other kind to try.
            EXPECT_EQ(readError(copy.folder(), c.kind == "tube" ? "chamber" : "tube"), "");
        }
    }

    // A laboratory whose chamber instruments are all gone cannot make chamber reports, tube reports still.
    ProfileCopy copy;
    std::string text = copy.text();
    // The three blocks are the profile's chamber instruments, copied exactly; a block not found
    // fails at once, so the fixture and this text must stay in step.
    for (const char* gone :
         {"[equipment]\nkind = chamber\nname = Źródło dodekaedryczne\nname.en = Dodecahedron "
          "source\ntype = DD-4292\nserial = SN-3003\ncalibrated = 2026-05-02\n",
          "[equipment]\nkind = chamber\nname = Mikrofon ½ cala\nname.en = ½-inch microphone\n"
          "type = MK-4190\nserial = SN-3004\ncalibrated = 2026-05-03\n",
          "[equipment]\nkind = chamber\nname = Termohigrometr\nname.en = Thermohygrometer\ntype = TH-9\n"
          "serial = SN-9009\ncalibrated = 2027-05-01\nsince = 2027-04-15\n"}) {
        const auto at = text.find(gone);
        ASSERT_NE(at, std::string::npos) << gone;
        text.erase(at, std::string_view(gone).size());
    }
    writeWhole(copy.file(), text);
    // With no chamber instrument left, the chamber error points at the missing kind = chamber
    // entry.
    EXPECT_THAT(readError(copy.folder(), "chamber"), HasSubstr("kind = chamber"));
    EXPECT_EQ(readError(copy.folder(), "tube"), "");
}

// Without the environment variable only the path is required; through loadLabProfileForReport the
// message also says where the path came from and which command makes a profile.
TEST(LabProfile, AMissingProfileSaysWhereItWasLookedForAndHowToMakeOne) {
    test::TempFolder scratch;
    EXPECT_THAT(readError(scratch.path()), HasSubstr((scratch.path() / "profile.ini").string()));

    // The variable points at a folder that does not exist, so the lookup has a path to report but
    // no file.
    test::EnvironmentGuard place("LAB_PROFILE", (scratch.path() / "nowhere").string());
    try {
        loadLabProfileForReport("tube");
        ADD_FAILURE() << "a missing profile was read";
    } catch (const LabProfileError& error) {
        EXPECT_THAT(error.what(), HasSubstr((scratch.path() / "nowhere" / "profile.ini").string()));
        EXPECT_THAT(error.what(), HasSubstr("zmienna środowiskowa LAB_PROFILE"));
        EXPECT_THAT(error.what(), HasSubstr("sonavel --create-lab-profile"));
    }
}

TEST(LabProfile, LocationComesFromTheEnvironmentThenSonavelIniThenTheConfigFolder) {
    test::TempFolder scratch;
    // Restores the working folder, which the test changes with current_path below.
    test::WorkingFolderGuard workingFolder;
    const fs::path config = scratch.path() / "config";
    // With XDG_CONFIG_HOME set and LAB_PROFILE unset, the default lies inside scratch, at
    // config/sonavel/lab.
    test::EnvironmentGuard xdg("XDG_CONFIG_HOME", config.string());
    test::EnvironmentGuard unset("LAB_PROFILE", std::nullopt);

    EXPECT_EQ(labProfileLocation().folder, config / "sonavel" / "lab");
    // The source text tells the user where the folder came from: the default here, the sonavel.ini
    // path next.
    EXPECT_EQ(labProfileLocation().source, "miejsce domyślne");

    // A relative path in sonavel.ini counts from the file's own folder.
    fs::create_directories(config / "sonavel");
    // From config/sonavel, ../profile laboratorium resolves to config/profile laboratorium, the
    // blank in the name kept.
    writeWhole(config / "sonavel" / "sonavel.ini", "# lab\nLAB_PROFILE = ../profile laboratorium\n");
    EXPECT_EQ(labProfileLocation().folder, config / "profile laboratorium");
    EXPECT_THAT(labProfileLocation().source, HasSubstr((config / "sonavel" / "sonavel.ini").string()));

    // The environment wins; a relative value counts from the working folder.
    fs::current_path(scratch.path());
    // Set while sonavel.ini still exists, so the variable is shown winning over it; lab-env is
    // taken from the working folder, now scratch.
    test::EnvironmentGuard environment("LAB_PROFILE", "lab-env");
    EXPECT_EQ(labProfileLocation().folder, scratch.path() / "lab-env");
}

TEST(LabProfile, TheExampleAndAProfileInsideTheInstallationAreWarnedAbout) {
    // The example gives exactly one warning; the fixture, not an example and outside the program's
    // folder, gives none.
    EXPECT_THAT(labProfileWarnings(readLabProfile(exampleProfile)),
                ElementsAre(HasSubstr("jest przykładem (example = yes): raport zawiera PRZYKŁADOWE dane")));
    EXPECT_TRUE(labProfileWarnings(readLabProfile(testProfile)).empty());

    // The test program's own folder stands for the installation.
    const fs::path inside = applicationFolder() / ("lab-profile-test-" + std::to_string(::getpid()));
    fs::copy(testProfile, inside, fs::copy_options::recursive);
    const auto warnings = labProfileWarnings(readLabProfile(inside));
    // Removed before the expectation, so a failed check does not leave the copy in the program
    // folder.
    fs::remove_all(inside);
    EXPECT_THAT(warnings, ElementsAre(HasSubstr("aktualizacja programu może go zastąpić")));
}

TEST(LabProfileTex, EveryTextPrintsLiterallyAndTheListsFollowTheProfile) {
    ProfileCopy copy;
    // The new name holds every TeX special character plus symbols that must be set in math mode.
    copy.replace("name = Laboratorium Akustyki Budowlanej LABAKUS Ł&K Sp. z o.o.",
                 "name = Lab \\ ^ ~ {x} # $ % & _ 50% αw ≤ 1″");
    const LabProfile profile = readLabProfile(copy.folder());
    // The issue date is passed as year, month, day and printed unpadded, as
    // \labIssued{2026}{3}{7}.
    const std::string tex = labProfileTex(profile, {2026, 3, 7});
    // Two-language texts become \slowo with the Polish and English forms, single ones \def; blanks
    // inside standard and accreditation numbers become ~, address lines join with \\, image paths
    // point into lab/, flags are 1 or empty, and the tubes keep the profile's order.
    for (const std::string line : {
             "\\def\\labExample{}\n",
             "\\slowo\\labName{Lab \\textbackslash{} \\textasciicircum{} \\textasciitilde{} \\{x\\} \\# \\$ "
             "\\% \\& "
             "\\_ 50\\% \\ensuremath{\\alpha}w \\ensuremath{\\leq} "
             "1\\ensuremath{{}^{\\prime\\prime}}}{LABAKUS "
             "Ł\\&K Building Acoustics Laboratory Ltd.}\n",
             "\\slowo\\labAddress{ul. Cicha 7/9\\\\30-059 Kraków}{7/9 Cicha Street\\\\30-059 Cracow, "
             "Poland}\n",
             "\\def\\labEmail{biuro\\_akustyka@test.example}\n",
             "\\def\\labLogo{lab/logo.png}\n",
             "\\def\\labAccreditationMark{lab/mark.pdf}\n",
             "\\def\\labAccreditedTube{1}\n",
             "\\def\\labAccreditedChamber{}\n",
             "\\slowo\\labApprovedRole{Zatwierdzenie sprawozdania}{Report approved by}\n",
             "\\def\\labReportTerm{sprawozdanie}\n",
             "\\def\\labExcludedTube{impedance}\n",
             "\\def\\labExcludedChamber{}\n",
             "\\def\\labChamberSources{2}\n",
             "\\slowo\\labChamberDecay{metoda przerwanego szumu różowego, średnia z 3 zaników w każdym "
             "położeniu}{interrupted pink noise method, the mean of 3 decays at each position}\n",
             "\\def\\labAccreditationNumber{AB~1234}\n",
             "\\slowo\\labStandardTube{PN-EN~ISO~10534-2:2023-05}{EN~ISO~10534-2:2023}\n",
             "\\def\\labChamberVolume{203.7}\n",
             "\\labIssued{2026}{3}{7}\n",
             "\\labTube{Large}{Rura Ø 100}{Tube Ø 100}{100}{45}{50}{1600}\n"
             "\\labTube{Small}{Rura Ø 29}{Tube Ø 29}{29.5}{20}{500}{6300}\n",
             "\\labDevice{tube}{Rura impedancyjna}{Impedance tube}{RT-4206}{SN-2734561}{2026-03-14}\n",
             "\\labDevice{chamber}{Mikrofon ½ cala}{½-inch microphone}{MK-4190}{SN-3004}{2026-05-03}\n",
         })
        EXPECT_THAT(tex, HasSubstr(line));

    // Only the example profile sets \labExample to 1.
    EXPECT_THAT(labProfileTex(readLabProfile(exampleProfile), {2026, 12, 14}),
                HasSubstr("\\def\\labExample{1}\n"));
}

TEST(LabProfileTex, TheReportFolderGetsTheFileAndItsOwnCopiesOfTheImages) {
    test::TempFolder report;
    // The lab/ image paths in the TeX file rely on this: the images are copied into lab/ beside
    // the written labProfile.tex.
    writeLabProfileTex(readLabProfile(testProfile), report.path(), {2026, 12, 14});
    EXPECT_THAT(readWhole(report.path() / "labProfile.tex"), HasSubstr("\\labIssued{2026}{12}{14}"));
    EXPECT_EQ(readWhole(report.path() / "lab" / "logo.png"), readWhole(testProfile / "logo.png"));
    EXPECT_EQ(readWhole(report.path() / "lab" / "mark.pdf"), readWhole(testProfile / "mark.pdf"));
}

TEST(LabProfileTex, TheIssueDateFollowsSourceDateEpochWhenSet) {
    {
        test::EnvironmentGuard epoch("SOURCE_DATE_EPOCH", "1773878400"); // 2026-03-19 00:00 UTC
        EXPECT_EQ(issueDateToday(), (IssueDate{2026, 3, 19}));
    }
    test::EnvironmentGuard epoch("SOURCE_DATE_EPOCH", std::nullopt);
    // The real date varies, so only its range is checked.
    const IssueDate today = issueDateToday();
    EXPECT_GE(today.year, 2024);
    EXPECT_TRUE(today.month >= 1 && today.month <= 12 && today.day >= 1 && today.day <= 31);
}

TEST(LabProfileCommand, CreatingTheProfileCopiesTheExampleOnceAndNeverOverwrites) {
    test::TempFolder scratch;
    const fs::path folder = scratch.path() / "config" / "sonavel" / "lab";
    // The first call copies profile.ini and both images and returns true; the copy still reads as
    // an example.
    ASSERT_TRUE(createLabProfile(exampleProfile, folder));
    for (const char* name : {"profile.ini", "logo.pdf", "znak-akredytacji.pdf"})
        EXPECT_EQ(readWhole(folder / name), readWhole(exampleProfile / name)) << name;
    EXPECT_TRUE(readLabProfile(folder, "tube").example);

    writeWhole(folder / "profile.ini", "edited\n");
    // Once profile.ini exists the call returns false and the user's edit survives.
    EXPECT_FALSE(createLabProfile(exampleProfile, folder));
    EXPECT_EQ(readWhole(folder / "profile.ini"), "edited\n");

    // A missing example throws before anything is made, so the target folder is not created.
    EXPECT_THROW(createLabProfile(scratch.path() / "no example", scratch.path() / "other"), LabProfileError);
    EXPECT_FALSE(fs::exists(scratch.path() / "other"));

    // Neither an unrelated option nor the create option with an extra argument is handled by this
    // command; both give nullopt.
    EXPECT_EQ(runLabProfileCommand({"--stage", "2"}), std::nullopt);
    EXPECT_EQ(runLabProfileCommand({"--create-lab-profile", "x"}), std::nullopt);
}

} // namespace
} // namespace sonavel
