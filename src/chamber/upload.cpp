#include "chamber/upload.h"

#include "acoustics/frequency_bands.h"
#include "db/band_columns.h"
#include "db/entry_choice.h"
#include "db/record_fills.h"
#include "db/unit_of_work.h"
#include "platform/log.h"
#include "platform/stage_end.h"

#include <algorithm>

namespace sonavel {
namespace {

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

void setBands(Record& result, const ResultTable& table) {
    const bool complete = table.size() >= acoustics::bandCount &&
                          std::all_of(table.begin(), table.begin() + acoustics::bandCount,
                                      [](const ResultRow& row) { return row.size() >= 5; });
    if (!complete)
        throw StageError("tabela wyników dla " + result.binding().table +
                         " nie ma 18 wierszy po 5 wartości; nic nie zapisano w bazie danych");
    for (std::size_t octave = 0; octave < acoustics::octaveCount; ++octave)
        result.set(octaveField(octave), table[acoustics::firstBandOfOctave(octave) + 1][4]);
    for (std::size_t row = 0; row < acoustics::bandCount; ++row)
        result.set(thirdOctaveField(row), table[row][3]);
}

bool eitherFlag(const MappingTable& reportConfig, const char* polish, const char* english) {
    return flagSet(reportConfig, reportConfigName, polish) ||
           flagSet(reportConfig, reportConfigName, english);
}

// The tables the flags ask for, checked before the operator is asked anything.
void checkRequestedTables(const ReverbResults& results, bool alpha, bool area, bool fotele) {
    for (const auto& [requested, table] : {std::pair{alpha, "alpha"}, std::pair{area, "a"}}) {
        if (!requested)
            continue;
        requestedResultTable(results, table);
        if (fotele)
            requestedResultTable(results, std::string(table) + "_ludzie");
    }
}

} // namespace

const ResultTable& requestedResultTable(const ReverbResults& results, const std::string& key) {
    const auto found = results.find(key);
    if (found == results.end())
        throw StageError("brak tabeli wyników \"" + key +
                         "\", o którą proszą opcje raportu; nic nie zapisano w bazie danych");
    const ResultTable& table = found->second;
    if (table.size() < acoustics::bandCount)
        throw StageError("tabela wyników \"" + key + "\" ma " + std::to_string(table.size()) +
                         " wierszy zamiast 18; nic nie zapisano w bazie danych");
    for (std::size_t row = 0; row < acoustics::bandCount; ++row)
        if (table[row].size() < 5)
            throw StageError("wiersz " + std::to_string(row) + " tabeli wyników \"" + key + "\" ma " +
                             std::to_string(table[row].size()) +
                             " wartości zamiast 5; nic nie zapisano w bazie danych");
    return table;
}

std::string alphaWText(std::string_view alphaW) {
    std::string text(alphaW);
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

std::string alphaWShape(std::string_view alphaWParams) {
    if (alphaWParams.empty())
        return {};
    std::size_t first = 1;
    while (first < alphaWParams.size() && isContinuationByte(alphaWParams[first]))
        ++first;
    std::size_t last = alphaWParams.size() - 1;
    while (last > 0 && isContinuationByte(alphaWParams[last]))
        --last;
    if (last <= first)
        return {};
    return std::string(alphaWParams.substr(first, last - first));
}

namespace Pomiary {

void set_reverb_data(Record& pomiar, const MappingTable& mainDict, const MappingTable& dbConfig) {
    setEntryText(pomiar, "zleceniodawca_id", dbConfig, dbConfigName, "zleceniodawca_id");
    setEntryText(pomiar, "typ_raportu_id", dbConfig, dbConfigName, "typ_raportu_id");
    setEntryText(pomiar, "temperatura_z_probka", mainDict, definitionsConfigName,
                 "temperaturaPowietrzaProbka");
    setEntryText(pomiar, "temperatura_bez_probki", mainDict, definitionsConfigName,
                 "temperaturaPowietrzaPusta");
    setEntryText(pomiar, "wilgotnosc_z_probka", mainDict, definitionsConfigName, "wilgotnoscWzglednaProbka");
    setEntryText(pomiar, "wilgotnosc_bez_probki", mainDict, definitionsConfigName, "wilgotnoscWzglednaPusta");
    pomiar.set("data_pomiaru", measurementDate(mainDict));
    setEntryText(pomiar, "typ_montazu", mainDict, definitionsConfigName, "typMontazu");
    setEntryText(pomiar, "opis_montazu", mainDict, definitionsConfigName, "opisMontazu");
    setEntryText(pomiar, "liczba_elementow", mainDict, definitionsConfigName, "liczbaElementow");
    pomiar.set("pole_powierzchni_probki", sampleArea(mainDict));
}

} // namespace Pomiary

namespace Materialy {

void set_data(Record& material, const MappingTable& mainDict, const MappingTable& dbConfig) {
    setEntryText(material, "nazwa", mainDict, definitionsConfigName, "nazwaUstroju");
    setEntryText(material, "typ_materialu_id", dbConfig, dbConfigName, "typ_materialu_id");
    setEntryText(material, "producent_id", dbConfig, dbConfigName, "producent_id");
    setEntryText(material, "opis_materialu", mainDict, definitionsConfigName, "opisUstroju");
    setEntryText(material, "dlugosc", dbConfig, dbConfigName, "dlugosc");
    setEntryText(material, "szerokosc", dbConfig, dbConfigName, "szerokosc");
    setEntryText(material, "wysokosc", dbConfig, dbConfigName, "wysokosc");
}

} // namespace Materialy

namespace WynikiPoglosowaAlpha {

void set_data(UnitOfWork& session, Record& result, const ResultTable& alpha, const RecordPtr& pomiar,
              const RecordPtr& material, const MappingTable& mainDict, const MappingTable& reportConfig,
              std::optional<bool> fotele_z_ludzmi) {
    linkMeasurementAndMaterial(result, pomiar, material);
    result.set("alpha_w", alphaWText(entryValue(mainDict, definitionsConfigName, "alphaW")));
    result.set("alpha_w_ksztalt", alphaWShape(entryValue(mainDict, definitionsConfigName, "alphaWParams")));
    result.link("klasypochlaniania",
                session.findFirst(records::KlasyPochlaniania, "klasa_pochlaniania",
                                  entryValue(mainDict, definitionsConfigName, "klasaPochlaniania")));
    if (flagSet(reportConfig, reportConfigName, "raportDLa")) {
        setEntryText(result, "dl_alpha", mainDict, definitionsConfigName, "DLalpha");
        result.link("klasyekrany",
                    session.findFirst(records::KlasyEkrany, "klasa_ekranu",
                                      entryValue(mainDict, definitionsConfigName, "klasaDLalpha")));
    }
    if (fotele_z_ludzmi)
        result.set("fotele_z_ludzmi", flagValue(*fotele_z_ludzmi));
    setBands(result, alpha);
}

} // namespace WynikiPoglosowaAlpha

namespace WynikiPoglosowaA {

void set_data(Record& result, const ResultTable& a, const RecordPtr& pomiar, const RecordPtr& material,
              std::optional<bool> fotele_z_ludzmi) {
    linkMeasurementAndMaterial(result, pomiar, material);
    if (fotele_z_ludzmi)
        result.set("fotele_z_ludzmi", flagValue(*fotele_z_ludzmi));
    setBands(result, a);
}

} // namespace WynikiPoglosowaA

void upload_reverberation_results(UnitOfWork& session, const MappingTable& mainDict,
                                  const MappingTable& dbConfig, const MappingTable& reportConfig,
                                  const ReverbResults& results) {
    PendingGuard guard(session);
    auto pomiar = session.create(records::Pomiary);
    Pomiary::set_reverb_data(*pomiar, mainDict, dbConfig);
    auto newMaterial = session.create(records::Materialy);
    Materialy::set_data(*newMaterial, mainDict, dbConfig);

    const bool alpha = eitherFlag(reportConfig, "raportAlphaPL", "raportAlphaEN");
    const bool area = eitherFlag(reportConfig, "raportAPL", "raportAEN");
    const bool fotele = flagSet(reportConfig, reportConfigName, "fotele");
    checkRequestedTables(results, alpha, area, fotele);

    const auto [material, isNew] = compareEntriesWithDb(session, records::Materialy, newMaterial);
    if (!material) {
        logLine("Nie wybrano materialu, kończę pracę");
        throw StageEnded{};
    }
    if (alpha) {
        const auto addAlpha = [&](const std::string& table, std::optional<bool> people) {
            auto result = session.create(records::WynikiPoglosowaAlpha);
            WynikiPoglosowaAlpha::set_data(session, *result, results.at(table), pomiar, material, mainDict,
                                           reportConfig, people);
            session.add(result);
        };
        if (fotele) {
            addAlpha("alpha", false);
            addAlpha("alpha_ludzie", true);
        } else {
            addAlpha("alpha", std::nullopt);
        }
    }
    if (area) {
        const auto addArea = [&](const std::string& table, std::optional<bool> people) {
            auto result = session.create(records::WynikiPoglosowaA);
            WynikiPoglosowaA::set_data(*result, results.at(table), pomiar, material, people);
            session.add(result);
        };
        if (fotele) {
            addArea("a", false);
            addArea("a_ludzie", true);
        } else {
            addArea("a", std::nullopt);
        }
    }
    // An existing row is only linked.
    if (isNew)
        session.add(material);
    session.add(pomiar);
    session.commit();
    logLine("Wyniki dodano do bazy danych");
}

} // namespace sonavel
