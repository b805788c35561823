// Each sample's tube, range, climate, identification and air gap as its cards show them, kept for the main
// report.

#include "tube/mapping_tables.h"
#include "tube/report_stage.h"

#include <gtest/gtest.h>

namespace sonavel {
namespace {

measurement sample(std::string name, std::string nameEn, std::string tube, std::vector<std::string> bands) {
    measurement m;
    m.name = std::move(name);
    m.name_en = std::move(nameEn);
    m.thickness = "25";
    m.tube_size = std::move(tube);
    m.frequency = std::move(bands);
    m.absorption.assign(m.frequency.size(), "0.50");
    return m;
}

TEST(SampleConditions, EachCardsTubeRangeClimateAndDetailsInOneLinePerSample) {
    MappingTable card = defaultImpedanceTubeMappings().reportCardConfig;
    card.at("temperatura").value = "22";
    card.at("wilgotnosc").value = "45";

    const measurement large = sample("Wełna\tmineralna", "Mineral wool", "Large tube", {"50", "63", "1600"});
    const measurement odd = sample("Filc #3", "Felt #3", "Rura 80 mm", {"500", "6300"});
    // The workbook's sample table gives the first sample an identification and an air gap, the second
    // nothing.
    const std::vector<SampleDetails> details = {{"P-17/26\tA", "20"}, {}};
    std::vector<std::pair<SampleConditions, SampleConditions>> shown;
    int number = 0;
    for (const measurement* m : {&large, &odd}) {
        MappingTable polish = card;
        applyCardSettings(polish, *m, false);
        addCardDetails(polish, number + 1, *m, details[static_cast<std::size_t>(number)]);
        const SampleConditions first = sampleConditions(*m, polish);
        MappingTable english = polish;
        applyCardSettings(english, *m, true);
        shown.emplace_back(first, sampleConditions(*m, english));
        ++number;
    }
    // An unknown tube text: the Polish card keeps the tube word its settings held (here the default), the
    // English one shows the text itself, exactly as the cards do.
    EXPECT_EQ(
        sampleConditionsTable(shown),
        "1\tWełna mineralna\t25\tLarge\t50\t1600\t22\t45\tP-17/26 A\t20\tMineral "
        "wool\t25\tLarge\t50\t1600\t22\t45\tP-17/26 A\t20\n"
        "2\tFilc #3\t25\tcombined\t500\t6300\t22\t45\t\t\tFelt #3\t25\tRura 80 mm\t500\t6300\t22\t45\t\t\n");
    EXPECT_EQ(sampleConditionsTable({}), "");
}

} // namespace
} // namespace sonavel
