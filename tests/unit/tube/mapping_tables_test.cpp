/*
 * Checks the impedance-tube mapping tables in two stages: the defaults from
 * defaultImpedanceTubeMappings, and the values that loadXlsData writes into them from results
 * workbook fixtures. Each test starts from a fresh copy of the defaults. loadXlsData then fills
 * one table in place, so a table that is never loaded keeps its defaults. The dbConfig table is
 * the only one loaded with the extra false argument.
 */
#include "core/loaders_and_exporters.h"
#include "tube/mapping_tables.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace sonavel {
namespace {

namespace fs = std::filesystem;

// Workbook fixtures sit in a tube subfolder of the build-time fixtures directory, so tests need no
// working-directory setup.
fs::path fixture(const std::string& name) {
    return fs::path(SONAVEL_FIXTURES_DIR) / "tube" / name;
}

TEST(ImpedanceTubeMappings, DefaultsThatDifferBetweenTables) {
    const ImpedanceTubeMappings tables = defaultImpedanceTubeMappings();
    EXPECT_EQ(tables.reportCardConfig.at("tubeSize").value, "combined");
    EXPECT_EQ(tables.reportCardConfig.at("xTickNo").value, "21");
    EXPECT_EQ(tables.reportCardConfig.at("reportGraphMaxVal").value, "1");
    EXPECT_EQ(tables.reportCardConfig.at("reportGraphTick").value, "0.2");
    // Entries are compared whole, so a changed cell position or macro fails the test as surely as
    // a changed value.
    EXPECT_EQ(tables.reportConfig.at("reportLang"), (MappingEntry{"", 0, 0, "reportLang", "polish"}));
    EXPECT_EQ(tables.reportCardConfig.at("reportLang"), (MappingEntry{"", 0, 0, "reportLang", ""}));
    EXPECT_EQ(tables.reportConfig.at("raportEN"), (MappingEntry{"DANE", 50, 1, "", ""}));
    EXPECT_EQ(tables.reportCardConfig.at("wilgotnosc"),
              (MappingEntry{"Project Setup", 24, 1, "wilgotnosc", ""}));
    EXPECT_EQ(tables.dbConfig.at("wysokosc"), (MappingEntry{"DANE", 65, 1, "", ""}));
    // Both keys map to the same cell, which is why the loaded workbook gives both of them the same
    // "100.0".
    EXPECT_EQ(tables.dbConfig.at("szerokosc"), tables.dbConfig.at("wysokosc"));
    // A macro is either empty or the entry's own key. dbConfig is left out of this check.
    for (const auto* table : {&tables.definitionsConfig, &tables.reportConfig, &tables.reportCardConfig})
        for (const auto& [key, entry] : *table)
            EXPECT_TRUE(entry.macro.empty() || entry.macro == key) << key;
    // The sizes pin the tables, so adding or dropping an entry fails here.
    EXPECT_EQ(tables.definitionsConfig.size(), 18u);
    EXPECT_EQ(tables.reportCardConfig.size(), 12u);
    EXPECT_EQ(tables.dbConfig.size(), 7u);
}

TEST(ImpedanceTubeMappings, FilledFromARealResultsWorkbook) {
    ImpedanceTubeMappings tables = defaultImpedanceTubeMappings();
    const Workbook book = openWorkbook(fixture("results_all_options.xlsm"));
    loadXlsData(book, tables.definitionsConfig);
    loadXlsData(book, tables.reportConfig);
    loadXlsData(book, tables.dbConfig, false);
    // Case holds a reference to a table, so the array must not outlive tables.
    struct Case {
        const MappingTable& table;
        std::string key, value;
    };
    const Case cases[] = {
        {tables.definitionsConfig, "tytulOpracowania", "Badanie współczynnika pochłaniania dźwięku"},
        {tables.definitionsConfig, "opisUstroju", "Próbki materiałów 50\\% \\& więcej"},
        {tables.definitionsConfig, "dataZlecenia", "03.11.26"},
        {tables.definitionsConfig, "dataPomiaru", "20.11.26"},
        {tables.definitionsConfig, "wykonawcy", "mgr inż. Jan Nowak"},
        {tables.reportConfig, "kartyPL", "tak"},
        {tables.reportConfig, "raportEN", "tak"},
        {tables.reportConfig, "reportLang", "polish"},
        {tables.dbConfig, "typ_materialu_id", "3.0"},
        {tables.dbConfig, "szerokosc", "100.0"},
        {tables.dbConfig, "wysokosc", "100.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.table.at(c.key).value, c.value) << c.key;
}

TEST(ImpedanceTubeMappings, EmptyOptionCellsLeaveEveryOptionOff) {
    ImpedanceTubeMappings tables = defaultImpedanceTubeMappings();
    // Only reportConfig is loaded. Empty option cells must come out as empty values.
    loadXlsData(openWorkbook(fixture("results_no_options.xlsm")), tables.reportConfig);
    for (const char* key : {"kartyPL", "kartyEN", "raportEN"})
        EXPECT_EQ(tables.reportConfig.at(key).value, "") << key;
}

} // namespace
} // namespace sonavel
