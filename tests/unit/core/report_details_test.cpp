// The report details of a results workbook: the approver it names, the binding language version, the
// optional cells of workbooks made before they existed, and the warnings of missing English twins.

#include "core/report_details.h"
#include "platform/stage_end.h"
#include "support/cells.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sonavel {
namespace {

using test::text;

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Sheet "DANE" with cells in column B, by their zero-based rows.
Workbook daneWith(std::vector<std::pair<std::size_t, Cell>> cells) {
    std::vector<PlacedCell> placed;
    for (auto& [row, cell] : cells)
        placed.push_back({row, 1, std::move(cell)});
    return test::oneSheetBook("/jobs/wyniki.xlsm", "DANE", std::move(placed));
}

LabProfile profileWithApprovers() {
    LabProfile profile;
    profile.file = "/lab/profile.ini";
    profile.approvers = {
        {{"dr inż. Anna Nowak", "Anna Nowak, PhD"}, {"Kierownik", "Head"}, {"tube", "chamber"}},
        {{"mgr Jan Kos", "Jan Kos, MSc"}, {"Zastępca", "Deputy"}, {"chamber"}},
    };
    return profile;
}

constexpr std::size_t approverRow = 33;
constexpr std::size_t bindingRow = 34;

TEST(ReportDetails, TheApproverIsTheOneTheJobNamesElseTheKindsFirst) {
    const LabProfile profile = profileWithApprovers();
    struct Case {
        const char* typed;
        const char* kind;
        const char* chosen;
    };
    for (const Case& c :
         {Case{nullptr, "chamber", "dr inż. Anna Nowak"}, Case{"", "tube", "dr inż. Anna Nowak"},
          Case{"  mgr Jan Kos ", "chamber", "mgr Jan Kos"}, Case{"Jan Kos, MSc", "chamber", "mgr Jan Kos"}}) {
        const Workbook book = c.typed == nullptr ? daneWith({}) : daneWith({{approverRow, text(c.typed)}});
        EXPECT_EQ(chooseApprover(profile, c.kind, book).name.polish, c.chosen)
            << (c.typed ? c.typed : "none");
    }
    MappingTable details = commonReportDetails();
    setApprover(details, chooseApprover(profile, "chamber", daneWith({{approverRow, text("mgr Jan Kos")}})));
    EXPECT_EQ(details.at("funkcjaZatwierdzajacego").value, "Zastępca");
    EXPECT_EQ(details.at("zatwierdzajacyEN").value, "Jan Kos, MSc");
}

TEST(ReportDetails, AnApproverTheProfileDoesNotAllowForTheKindEndsTheStageNamingTheCell) {
    const LabProfile profile = profileWithApprovers();
    try {
        chooseApprover(profile, "tube", daneWith({{approverRow, text("mgr Jan Kos")}}));
        FAIL() << "no error";
    } catch (const StageError& error) {
        EXPECT_THAT(error.what(),
                    HasSubstr("\"mgr Jan Kos\" (plik /jobs/wyniki.xlsm, arkusz \"DANE\", komórka B34)"));
        EXPECT_THAT(error.what(), HasSubstr("uprawnieni: dr inż. Anna Nowak"));
    }
    LabProfile nobody = profile;
    nobody.approvers.clear();
    EXPECT_THROW(chooseApprover(nobody, "tube", daneWith({})), StageError);
}

TEST(ReportDetails, TheBindingVersionIsPolishUnlessTheJobSaysEnglish) {
    struct Case {
        const char* typed;
        const char* binding;
    };
    for (const Case& c :
         {Case{nullptr, "polish"}, Case{"", "polish"}, Case{"PL", "polish"}, Case{" polski ", "polish"},
          Case{"EN", "english"}, Case{"angielski", "english"}, Case{"English", "english"}}) {
        const Workbook book = c.typed == nullptr ? daneWith({}) : daneWith({{bindingRow, text(c.typed)}});
        EXPECT_EQ(bindingLanguage(book), c.binding) << (c.typed ? c.typed : "none");
    }
    EXPECT_THROW(bindingLanguage(daneWith({{bindingRow, text("niemiecki")}})), StageError);
}

TEST(ReportDetails, AWorkbookWithoutTheNewCellsKeepsTheDefaults) {
    MappingTable details = commonReportDetails();
    loadOptionalCells(daneWith({{0, text("Tytuł")}}), details);
    EXPECT_EQ(details.at("wersjaWiazaca").value, "polish");
    EXPECT_EQ(details.at("odstepstwa").value, "");
    // A cell that is there is read and escaped for TeX.
    loadOptionalCells(daneWith({{43, text("Pięć położeń & 50%")}}), details);
    EXPECT_EQ(details.at("odstepstwa").value, "Pięć położeń \\& 50\\%");
    // A formula error would print as its code: it ends the stage, naming the cell.
    try {
        loadOptionalCells(daneWith({{44, Cell{CellType::Error, 42, ""}}}), details);
        FAIL() << "no error";
    } catch (const StageError& error) {
        EXPECT_THAT(error.what(),
                    HasSubstr("arkusz \"DANE\", komórka B45: komórka zawiera błąd formuły #N/A"));
    }
}

TEST(ReportDetails, AMissingEnglishTwinIsNamedWhereAnEnglishDocumentPrintsIt) {
    MappingTable table = {
        {"opis", {"DANE", 6, 1, "opis", "Próbka"}}, {"opisEN", {"DANE", 7, 1, "opisEN", ""}},
        {"typ", {"DANE", 4, 1, "typ", "Fotele"}},   {"typEN", {"DANE", 5, 1, "typEN", "Seats"}},
        {"nazwa", {"DANE", 2, 1, "nazwa", ""}},     {"nazwaEN", {"DANE", 3, 1, "nazwaEN", ""}},
    };
    const std::vector<EnglishTwin> twins = {
        {"opisEN", "opis"}, {"typEN", "typ", true}, {"nazwaEN", "nazwa", true}};
    // Only the description lacks its twin; the name has no Polish text to translate.
    EXPECT_THAT(
        missingEnglishWarnings(twins, {&table}, "/jobs/w.xlsm", true, false),
        ElementsAre(HasSubstr("z komórki B7 (plik /jobs/w.xlsm, arkusz \"DANE\", komórka B8 jest pusta)")));
    // Without an English report only the cards' texts count.
    EXPECT_THAT(missingEnglishWarnings(twins, {&table}, "/jobs/w.xlsm", false, true), IsEmpty());
    table.at("typEN").value.clear();
    EXPECT_THAT(missingEnglishWarnings(twins, {&table}, "/jobs/w.xlsm", false, true),
                ElementsAre(HasSubstr("komórka B6 jest pusta")));
    EXPECT_THAT(missingEnglishWarnings(twins, {&table}, "/jobs/w.xlsm", false, false), IsEmpty());
}

} // namespace
} // namespace sonavel
