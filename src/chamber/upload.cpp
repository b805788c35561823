/*
 * Stores a chamber measurement, its material and the requested reverberation result tables in the
 * database through one unit of work. The report options decide which kinds are stored: absorption
 * coefficient, absorption area, or both. With the people option, each kind gets two rows, one
 * plain and one marked as with people. A requested table that is missing fails before the operator
 * is prompted. Once the operator confirms the measurement may be filed and a material is chosen,
 * the result records are created and linked to the measurement and the material, and commit is the
 * last step, so any earlier throw leaves it unreached.
 */
#include "chamber/upload.h"

#include "acoustics/frequency_bands.h"
#include "chamber/result_tables.h"
#include "db/band_columns.h"
#include "db/entry_choice.h"
#include "db/record_fills.h"
#include "db/stored_measurements.h"
#include "db/unit_of_work.h"
#include "platform/log.h"
#include "platform/stage_end.h"

namespace sonavel {
namespace {

bool isContinuationByte(char c) {
    // UTF-8 continuation bytes have the form 10xxxxxx, for example the second byte of a two-byte
    // character.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The band results with the decimals the cards print them with.
void setBands(Record& result, const BandTable& table) {
    // Values are stored as printfFixed text, so the database holds the same rounding as the card.
    // Each octave field reads table.octave at the middle one of the octave's three bands,
    // firstBandOfOctave + 1.
    const int decimals = resultDecimals(table.quantity);
    for (std::size_t octave = 0; octave < acoustics::octaveCount; ++octave)
        result.set(octaveField(octave),
                   printfFixed(table.octave[acoustics::firstBandOfOctave(octave) + 1], decimals));
    for (std::size_t band = 0; band < acoustics::bandCount; ++band)
        result.set(thirdOctaveField(band), printfFixed(table.band[band], decimals));
}

bool eitherFlag(const MappingTable& reportConfig, const char* polish, const char* english) {
    // True when either language variant of the report flag is set.
    return flagSet(reportConfig, reportConfigName, polish) ||
           flagSet(reportConfig, reportConfigName, english);
}

// The tables the flags ask for, checked before the operator is asked anything.
void checkRequestedTables(const ReverbResults& results, bool alpha, bool area, bool fotele) {
    // The people tables are required only when fotele is set, which matches the rows added later
    // in upload_reverberation_results.
    if (alpha) {
        requestedResultTable(results.alpha, "alpha");
        if (fotele)
            requestedResultTable(results.alpha_ludzie, "alpha_ludzie");
    }
    if (area) {
        requestedResultTable(results.a, "a");
        if (fotele)
            requestedResultTable(results.a_ludzie, "a_ludzie");
    }
}

} // namespace

const BandTable& requestedResultTable(const std::optional<BandTable>& table, const char* key) {
    // Within this file it runs before any record is added or committed.
    if (!table)
        throw StageError(std::string("brak tabeli wyników \"") + key +
                         "\", o którą proszą opcje raportu; nic nie zapisano w bazie danych");
    return *table;
}

std::string alphaWText(std::string_view alphaW) {
    // Every comma becomes a point, so "0,65" becomes "0.65".
    std::string text(alphaW);
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

// Drops the first and last character as whole UTF-8 characters. The start skips the lead byte and
// its continuation bytes, and the end backs up to the lead byte of the last character. For
// example, "(MH)" gives "MH", "(M)" gives "M", and "()" or anything shorter gives an empty string.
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

// Each text field is copied from a named entry of either the definitions table or the db config
// table. The date and the sample area go through measurementDate and sampleArea.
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

// The name and description come from the definitions table; the type, producer ids and dimensions
// come from the db config table.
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

// The absorption class row is looked up by the class text and linked. The DLα value and its class
// are set only when raportDLa is set. fotele_z_ludzmi is written only when a value is passed.
void set_data(UnitOfWork& session, Record& result, const BandTable& alpha, const RecordPtr& pomiar,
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

// Same links, people flag and band fields as the alpha table, without the single-number rating
// fields.
void set_data(Record& result, const BandTable& a, const RecordPtr& pomiar, const RecordPtr& material,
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
    // This runs before mayFileMeasurement and the material choice, so only the records created
    // above exist when it throws.
    checkRequestedTables(results, alpha, area, fotele);

    // The identity combines both result record kinds, the client id, the date and the material
    // name. A refusal from mayFileMeasurement ends the stage before any record is added.
    const MeasurementIdentity identity{{records::WynikiPoglosowaAlpha, records::WynikiPoglosowaA},
                                       entryValue(dbConfig, dbConfigName, "zleceniodawca_id"),
                                       measurementDate(mainDict),
                                       {entryValue(mainDict, definitionsConfigName, "nazwaUstroju")}};
    if (!mayFileMeasurement(session, identity))
        throw StageEnded{};
    // material is null when the operator chose none. isNew selects below whether the material row
    // itself is added.
    const auto [material, isNew] = compareEntriesWithDb(session, records::Materialy, newMaterial);
    if (!material) {
        logLine("Nie wybrano materialu, kończę pracę");
        throw StageEnded{};
    }
    if (alpha) {
        // The table is dereferenced without a check because checkRequestedTables has already
        // thrown if a requested table was empty.
        const auto addAlpha = [&](const std::optional<BandTable>& table, std::optional<bool> people) {
            auto result = session.create(records::WynikiPoglosowaAlpha);
            WynikiPoglosowaAlpha::set_data(session, *result, *table, pomiar, material, mainDict, reportConfig,
                                           people);
            session.add(result);
        };
        // With fotele set, two rows are added, the plain table flagged false and the people table
        // flagged true. Otherwise one row is added with the flag left unset.
        if (fotele) {
            addAlpha(results.alpha, false);
            addAlpha(results.alpha_ludzie, true);
        } else {
            addAlpha(results.alpha, std::nullopt);
        }
    }
    if (area) {
        // Builds the area rows the same way as the alpha rows, with the same people-flag rule.
        const auto addArea = [&](const std::optional<BandTable>& table, std::optional<bool> people) {
            auto result = session.create(records::WynikiPoglosowaA);
            WynikiPoglosowaA::set_data(*result, *table, pomiar, material, people);
            session.add(result);
        };
        if (fotele) {
            addArea(results.a, false);
            addArea(results.a_ludzie, true);
        } else {
            addArea(results.a, std::nullopt);
        }
    }
    // An existing row is only linked.
    if (isNew)
        session.add(material);
    // The measurement is added after its results and the material. Commit is the last step, so a
    // throw anywhere above never reaches it.
    session.add(pomiar);
    session.commit();
    logLine("Wyniki dodano do bazy danych");
}

} // namespace sonavel
