// What a job tells of its tubes and samples besides the results: the export's "Project Setup" checked
// against the laboratory profile, and the results workbook's sample table.

#include "platform/stage_end.h"
#include "support/cells.h"
#include "tube/export_setup.h"
#include "tube/sample_details.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sonavel {
namespace {

using test::number;
using test::text;

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A "Project Setup" as the tube's software writes it, its labels at any row.
Workbook setupWith(std::vector<std::pair<std::string, Cell>> rows) {
    // Labels go in column A and values in column B, one pair per row from row 0. So the second
    // pair, "Microphone spacing Large", sits in B2, the cell the check reports.
    std::vector<PlacedCell> cells;
    std::size_t row = 0;
    for (auto& [label, value] : rows) {
        cells.push_back({row, 0, text(label)});
        cells.push_back({row++, 1, std::move(value)});
    }
    return test::oneSheetBook("/jobs/eksport.xls", "Project Setup", std::move(cells));
}

// The large tube expects a 45 mm spacing where the export gives 50. The small tube's 29.5 mm
// diameter and 20 mm spacing match the export.
LabProfile profileWithTubes() {
    LabProfile profile;
    profile.tubes = {{"Large", {"Rura Ø 100", "Tube Ø 100"}, "100", "45", "50", "1600"},
                     {"Small", {"Rura Ø 29", "Tube Ø 29"}, "29.5", "20", "500", "6300"}};
    return profile;
}

TEST(ExportSetup, TheExportsSpacingAndDiameterAreComparedWithTheProfilesAndPrinted) {
    // A spacing may be a number or a text with a decimal comma ("20,0"). The static pressure in Pa
    // is kept divided by 1000: 100800 becomes 100.8.
    const ExportSetup setup = readExportSetup(setupWith({{"Project", text("Zlecenie")},
                                                         {"Microphone spacing Large [mm]", number(50)},
                                                         {"Microphone spacing Small [mm]", text("20,0")},
                                                         {"Tube diameter Small [mm]", number(29.5)},
                                                         {"Static pressure [Pa]", number(100800)}}));
    EXPECT_EQ(setup.spacing.at("Large"), (SetupValue{50, "B2"}));
    ASSERT_TRUE(setup.pressure);
    EXPECT_DOUBLE_EQ(setup.pressure->value, 100.8);

    const LabProfile profile = profileWithTubes();
    // Only the tubes named here are checked. A differing value is a warning that names the cell,
    // and a value the export omits is a note.
    SetupCheck check = checkExportSetup(setup, profile, {"Large", "Small"}, "/jobs/eksport.xls");
    // The large tube's spacing differs; its diameter is not in the export; the small tube agrees.
    EXPECT_THAT(check.warnings,
                ElementsAre(AllOf(HasSubstr("odległość mikrofonów rury \"Rura Ø 100\" (Large)"),
                                  HasSubstr("arkusz \"Project Setup\", komórka B2: 50 mm"),
                                  HasSubstr("profilu laboratorium (45 mm)"))));
    EXPECT_THAT(check.notes, ElementsAre(HasSubstr("nie podaje: średnica wewnętrzna rury \"Rura Ø 100\"")));
    // A tube no sample used is not checked.
    check = checkExportSetup(setup, profile, {"Small"}, "/jobs/eksport.xls");
    EXPECT_THAT(check.warnings, IsEmpty());
    EXPECT_THAT(check.notes, IsEmpty());

    // Values the export did not give stay as empty strings, so the printed table still has every
    // field.
    MappingTable details = exportSetupDetails();
    setExportSetupDetails(details, setup);
    EXPECT_EQ(details.at("rozstawMikrofonowLarge").value, "50");
    EXPECT_EQ(details.at("srednicaRurySmall").value, "29.5");
    EXPECT_EQ(details.at("srednicaRuryLarge").value, "");
    EXPECT_EQ(details.at("cisnienieStatyczne").value, "100.8");
}

TEST(ExportSetup, AnExportWithoutItsSetupGivesNothingToPrint) {
    const ExportSetup setup =
        readExportSetup(test::oneSheetBook("/jobs/eksport.xls", "Absorption Coefficient", {}));
    EXPECT_TRUE(setup.spacing.empty());
    EXPECT_FALSE(setup.pressure);
    // Without a "Project Setup" sheet nothing is read, and checking the large tube yields two
    // notes and no warning.
    EXPECT_EQ(checkExportSetup(setup, profileWithTubes(), {"Large"}, "/jobs/eksport.xls").notes.size(), 2u);
}

measurement sample(std::string basename, std::string name) {
    measurement m;
    m.basename = std::move(basename);
    m.name = std::move(name);
    return m;
}

TEST(SampleTable, EachSampleGetsItsIdentificationAndAirGapByName) {
    // The first sample's basename ends in a space; the table below matches it anyway.
    const std::vector<measurement> samples = {sample("Wełna 50 ", "Wełna"), sample("Pianka 25", "Pianka")};
    // Row index 68 is row 69, where the sample table starts. Column A names the sample, B holds
    // its identification and C its air gap.
    const Workbook results = test::oneSheetBook("/jobs/wyniki.xlsm", "DANE",
                                                {{68, 0, text("Wełna 50")},
                                                 {68, 1, text("P-1/26")},
                                                 {68, 2, number(0)},
                                                 {69, 0, text(" Pianka ")},
                                                 {69, 2, text("12,5")},
                                                 {70, 0, text("Filc")},
                                                 {70, 1, text("P-3/26")},
                                                 {71, 0, text("uwaga bez oznaczenia")}});
    // A row matches a sample by basename or by name once spaces are trimmed. "Wełna 50" finds
    // basename "Wełna 50 " and " Pianka " finds name "Pianka". Results are keyed by the untrimmed
    // basename, the number 0 becomes "0" and "12,5" becomes "12.5".
    const SampleTable table = readSampleTable(results, samples);
    EXPECT_EQ(table.byBasename.at("Wełna 50 "), (SampleDetails{"P-1/26", "0"}));
    EXPECT_EQ(table.byBasename.at("Pianka 25"), (SampleDetails{"", "12.5"}));
    EXPECT_EQ(table.byBasename.size(), 2u);
    // A named sample the export does not hold is reported; a bare note is no row of the table.
    EXPECT_THAT(table.warnings,
                ElementsAre(HasSubstr("próbka \"Filc\" z tabeli próbek (plik /jobs/wyniki.xlsm, "
                                      "arkusz \"DANE\", komórka A71)")));
    // Workbooks from before the table have none.
    EXPECT_TRUE(readSampleTable(test::oneSheetBook("/jobs/w.xlsm", "DANE", {}), samples).byBasename.empty());
}

TEST(SampleTable, AnAirGapThatIsNoLengthEndsTheStageNamingTheCell) {
    // Both a text that is no number and a negative number are refused as an air gap.
    for (Cell gap : {text("duża"), number(-5)}) {
        const Workbook results = test::oneSheetBook("/jobs/wyniki.xlsm", "DANE",
                                                    {{68, 0, text("Wełna")}, {68, 2, std::move(gap)}});
        try {
            readSampleTable(results, {sample("Wełna", "Wełna")});
            FAIL() << "no error";
        } catch (const StageError& error) {
            // Cell C69 is row index 68, column index 2, where the air gap stands.
            EXPECT_THAT(error.what(), HasSubstr("arkusz \"DANE\", komórka C69"));
        }
    }
}

} // namespace
} // namespace sonavel
