/*
 * Checks the reverberation-chamber mapping tables entry by entry against fixed expectations, and
 * checks that the process-wide tables are one shared object that starts out equal to the defaults.
 * Each expectation pairs a key with a whole MappingEntry. expectExactly compares the table's size
 * and then looks up every expected key, so an extra, missing or changed entry fails. The last test
 * edits the shared tables and then assigns the defaults back, so tests run after it in the same
 * process see unchanged tables.
 */
#include "chamber/mapping_tables.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sonavel {
namespace {

// The entry is compared with == against the table's entry, so every field of it counts, not just
// the location.
struct Expected {
    std::string key;
    MappingEntry entry;
};

// Every entry of every table, as the laboratory's workbook lays it out; a table that gains, loses
// or moves an entry fails here.
void expectExactly(const MappingTable& table, const std::vector<Expected>& expected) {
    // Comparing sizes first catches an entry the table has beyond the expected list, which the
    // lookups below would never visit.
    EXPECT_EQ(table.size(), expected.size());
    for (const Expected& e : expected) {
        const auto found = table.find(e.key);
        // ASSERT leaves the helper at the first missing key, so found is never dereferenced at
        // end(); the key goes into the failure message.
        ASSERT_NE(found, table.end()) << e.key;
        EXPECT_EQ(found->second, e.entry) << e.key;
    }
}

// Builds the most common shape: first field "DANE", the given row, 1 as the third field, the given
// macro and an empty last field. For example, dane(2, "tytulOpracowania") gives {"DANE", 2, 1,
// "tytulOpracowania", ""}.
MappingEntry dane(int row, const std::string& macro) {
    return {"DANE", row, 1, macro, ""};
}

TEST(ReverberationChamberMappings, DefinitionsConfigHoldsAll39Cells) {
    const std::string obl = "Obliczenia", wsk = "Obl_wskaźnika";
    std::vector<Expected> expected{
        {"tytulOpracowania", dane(2, "tytulOpracowania")},
        {"tytulOpracowaniaEN", dane(3, "tytulOpracowaniaEN")},
        {"typUstroju", dane(4, "typUstroju")},
        {"typUstrojuEN", dane(5, "typUstrojuEN")},
        {"nazwaUstroju", dane(6, "nazwaUstroju")},
        {"wymiaryElementow", dane(8, "wymiaryElementow")},
        {"wymiaryProbki", dane(7, "wymiaryProbki")},
        {"zleceniodawca", dane(22, "zleceniodawca")},
        {"producent", dane(23, "producent")},
        {"nrUmowy", dane(24, "nrUmowy")},
        {"dataZlecenia", dane(25, "dataZlecenia")},
        {"nrPrzyjeciaZlecenia", dane(27, "nrPrzyjeciaZlecenia")},
        {"dataPrzyjeciaZlecenia", dane(26, "dataPrzyjeciaZlecenia")},
        {"dataPomiaru", dane(37, "dataPomiaru")},
        {"dataOkladka", dane(31, "dataOkladka")},
        {"dataOkladkaEN", dane(32, "dataOkladkaEN")},
        {"wykonawcy", dane(42, "wykonawcy")},
        {"nrRaportu", dane(28, "nrRaportu")},
        {"opisUstroju", dane(14, "opisUstroju")},
        {"opisUstrojuEN", dane(15, "opisUstrojuEN")},
        {"polePowierzchniProbki", dane(10, "polePowierzchniProbki")},
        {"liczbaElementow", dane(9, "liczbaElementow")},
        {"typMontazu", dane(12, "typMontazu")},
        {"typMontazuEN", dane(13, "typMontazuEN")},
        {"opisMontazu", dane(16, "opisMontazu")},
        {"opisMontazuEN", dane(17, "opisMontazuEN")},
        {"temperaturaPowietrzaProbka", {obl, 82, 3, "temperaturaPowietrzaProbka", ""}},
        {"wilgotnoscWzglednaProbka", {obl, 90, 3, "wilgotnoscWzglednaProbka", ""}},
        {"temperaturaPowietrzaPusta", {obl, 82, 2, "temperaturaPowietrzaPusta", ""}},
        {"wilgotnoscWzglednaPusta", {obl, 90, 2, "wilgotnoscWzglednaPusta", ""}},
        {"alphaW", {wsk, 3, 6, "alphaW", ""}},
        {"alphaWParams", {wsk, 3, 7, "alphaWParams", ""}},
        {"DLalpha", {"DLa", 25, 9, "DLalpha", ""}},
        {"klasaPochlaniania", {wsk, 10, 6, "klasaPochlaniania", ""}},
        {"klasaDLalpha", {"DLa", 26, 9, "klasaDLalpha", ""}},
        {"zdjecieProbki", {"", 0, 0, "zdjecieProbki", ""}},
        {"zdjecieZLudzmi", {"", 0, 0, "zdjecieZLudzmi", ""}},
        {"kierownikPracy", dane(29, "kierownikPracy")},
        {"email", dane(30, "email")},
    };
    // Guards the expectation list itself: a line dropped or doubled while editing it would
    // otherwise silently change what the table is compared with.
    ASSERT_EQ(expected.size(), 39u);
    expectExactly(defaultReverberationChamberMappings().definitionsConfig, expected);
}

TEST(ReverberationChamberMappings, ReportFlagsCardSettingsAndDatabaseCells) {
    // One copy of the defaults is taken, so the three tables below are checked from the same
    // value.
    const reverberation_chamber_mappings tables = defaultReverberationChamberMappings();
    expectExactly(tables.reportConfig, {
                                           {"raportEN", dane(54, "")},
                                           {"reportLang", {"", 0, 0, "reportLang", "polish"}},
                                           {"raportAlphaPL", dane(48, "raportAlphaPL")},
                                           {"raportAlphaEN", dane(49, "raportAlphaEN")},
                                           {"raportAPL", dane(50, "raportAPL")},
                                           {"raportAEN", dane(51, "raportAEN")},
                                           {"fotele", dane(52, "fotele")},
                                           {"raportDLa", dane(53, "raportDLa")},
                                       });
    // Seven of the eight card keys map to themselves with an empty first field, zero row and
    // column, and an empty last field, so they are built in a loop. Only reportResultPrecision
    // carries the value "2".
    std::vector<Expected> card;
    for (const char* key : {"dataFile", "reportType", "reportLang", "reportGraphMaxVal", "reportGraphTick",
                            "foteleLudzie", "raportDLa"})
        card.push_back({key, {"", 0, 0, key, ""}});
    card.push_back({"reportResultPrecision", {"", 0, 0, "reportResultPrecision", "2"}});
    expectExactly(tables.reportCardConfig, card);
    expectExactly(tables.dbConfig, {
                                       {"typ_materialu_id", dane(60, "")},
                                       {"zleceniodawca_id", dane(61, "")},
                                       {"producent_id", dane(62, "")},
                                       {"typ_raportu_id", dane(63, "")},
                                       {"dlugosc", dane(64, "")},
                                       {"szerokosc", dane(65, "")},
                                       {"wysokosc", dane(65, "")},
                                   });
}

TEST(ReverberationChamberMappings, ProcessTablesStartFromTheDefaultsAndChangeInPlace) {
    reverberation_chamber_mappings& tables = reverberationChamberMappings();
    // Two calls return the same address, so the function hands out one shared object rather than a
    // fresh table each time.
    EXPECT_EQ(&tables, &reverberationChamberMappings());
    tables.reportConfig.at("fotele").value = "tak";
    // A change made through the first reference shows through a new call, while the defaults below
    // still have an empty value.
    EXPECT_EQ(reverberationChamberMappings().reportConfig.at("fotele").value, "tak");
    EXPECT_EQ(defaultReverberationChamberMappings().reportConfig.at("fotele").value, "");
    // Restores the shared tables, so the "tak" set here does not leak into later tests in the same
    // process.
    tables = defaultReverberationChamberMappings();
}

} // namespace
} // namespace sonavel
