/*
 * Fills the fields and links of the upload's records from the report's mapping tables, result
 * tables and tube samples, one namespace per record class. Entries are read through entryOf, which
 * throws StageError naming the table and key when one is missing. The date and the sample area are
 * parsed, and their errors name the cell the text came from. Result tables feed the band columns:
 * third-octave values come from index 3 of rows 0 to 17, octave values from index 4 of their
 * centre rows. The functions only set values and links; the WynikiPoglosowaAlpha fill also reads
 * the database through the session's look-ups.
 */
#include "helpers/database/database_fills.h"

#include "helpers/database/database_unit_of_work.h"
#include "helpers/database/database_value_reading.h"
#include "platform/stage_end.h"
#include "platform/workbook/cell.h"

#include <algorithm>

namespace sonavel {
namespace {

// These table names appear only in error messages; mainDict is reported as definitionsConfig.
constexpr std::string_view definitionsConfig = "definitionsConfig";
constexpr std::string_view dbConfigName = "dbConfig";
constexpr std::string_view reportConfigName = "reportConfig";
constexpr std::string_view reportCardConfigName = "reportCardConfig";

// Where an entry's value came from, for error messages.
std::string placeOf(const MappingEntry& entry) {
    // An entry without a sheet holds a default value, not one read from a cell.
    if (entry.sheet.empty())
        return "wartość domyślna";
    return "arkusz \"" + entry.sheet + "\", komórka " +
           cellName(static_cast<std::size_t>(entry.row), static_cast<std::size_t>(entry.column));
}

const MappingEntry& entryOf(const MappingTable& table, std::string_view tableName, const std::string& key) {
    const auto found = table.find(key);
    if (found == table.end())
        throw StageError("tabela " + std::string(tableName) + " nie ma wpisu " + key);
    return found->second;
}

void setText(Record& record, std::string_view field, const MappingTable& table, std::string_view tableName,
             const std::string& key) {
    record.set(field, entryValue(table, tableName, key));
}

// The text, or null for the empty text.
Value textOrNullValue(const std::string& text) {
    return text.empty() ? Value{} : Value{text};
}

bool isContinuationByte(char c) {
    // A UTF-8 continuation byte has the bit pattern 10xxxxxx, for example 0xB3. ASCII bytes and
    // the lead bytes of multibyte characters do not match.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

void setBands(Record& result, const ResultTable& table) {
    // Needs at least 18 rows with at least five values each; rows past the 18th are ignored.
    const bool complete = table.size() >= thirdOctaveFields.size() &&
                          std::all_of(table.begin(), table.begin() + thirdOctaveFields.size(),
                                      [](const ResultRow& row) { return row.size() >= 5; });
    if (!complete)
        throw StageError("tabela wyników dla " + result.binding().table +
                         " nie ma 18 wierszy po 5 wartości; nic nie zapisano w bazie danych");
    // Octave values come from index 4 of the third-octave rows at their centres, so f1000_o comes
    // from table[10][4]. Third-octave values come from index 3 of rows 0 to 17.
    for (std::size_t i = 0; i < octaveFields.size(); ++i)
        result.set(octaveFields[i], table[octaveRows[i]][4]);
    for (std::size_t row = 0; row < thirdOctaveFields.size(); ++row)
        result.set(thirdOctaveFields[row], table[row][3]);
}

void linkMeasurementAndMaterial(Record& result, const RecordPtr& pomiar, const RecordPtr& material) {
    result.link("pomiary", pomiar);
    result.link("materialy", material);
}

} // namespace

const std::string& entryValue(const MappingTable& table, std::string_view tableName, const std::string& key) {
    return entryOf(table, tableName, key).value;
}

// An entry holding any text, even a single space, counts as set.
bool flagSet(const MappingTable& table, std::string_view tableName, const std::string& key) {
    return !entryValue(table, tableName, key).empty();
}

ColumnDateTime measurementDate(const MappingTable& mainDict) {
    const MappingEntry& entry = entryOf(mainDict, definitionsConfig, "dataPomiaru");
    // On failure the message names where the text came from, a sheet and cell or the default
    // value, so the operator can find it.
    const auto date = readDateText(entry.value);
    if (!date)
        throw StageError(
            "dataPomiaru (" + placeOf(entry) + "): \"" + entry.value +
            "\" nie jest datą w postaci DD.MM.RR (np. 05.03.18); nic nie zapisano w bazie danych");
    return *date;
}

double sampleArea(const MappingTable& mainDict) {
    const MappingEntry& entry = entryOf(mainDict, definitionsConfig, "polePowierzchniProbki");
    const auto area = readDecimalNumber(entry.value);
    if (!area)
        throw StageError("polePowierzchniProbki (" + placeOf(entry) + "): \"" + entry.value +
                         "\" nie jest liczbą (np. 10,8); nic nie zapisano w bazie danych");
    return *area;
}

// Checks the same shape that setBands needs, so a table that passes here fills without error. The
// upload calls it before any dialog.
const ResultTable& requestedResultTable(const ReverbResults& results, const std::string& key) {
    const auto found = results.find(key);
    if (found == results.end())
        throw StageError("brak tabeli wyników \"" + key +
                         "\", o którą proszą opcje raportu; nic nie zapisano w bazie danych");
    const ResultTable& table = found->second;
    if (table.size() < thirdOctaveFields.size())
        throw StageError("tabela wyników \"" + key + "\" ma " + std::to_string(table.size()) +
                         " wierszy zamiast 18; nic nie zapisano w bazie danych");
    // Only the first 18 rows are checked, and extra rows are allowed.
    for (std::size_t row = 0; row < thirdOctaveFields.size(); ++row)
        if (table[row].size() < 5)
            throw StageError("wiersz " + std::to_string(row) + " tabeli wyników \"" + key + "\" ma " +
                             std::to_string(table[row].size()) +
                             " wartości zamiast 5; nic nie zapisano w bazie danych");
    return table;
}

std::string alphaWText(std::string_view alphaW) {
    std::string text(alphaW);
    // For example, "0,85" becomes "0.85".
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

std::string alphaWShape(std::string_view alphaWParams) {
    if (alphaWParams.empty())
        return {};
    // Starts after the first character. The loop steps over the continuation bytes of a multibyte
    // first character, so that character is dropped whole.
    std::size_t first = 1;
    while (first < alphaWParams.size() && isContinuationByte(alphaWParams[first]))
        ++first;
    // last ends on the lead byte of the final character, which substr then leaves out together
    // with its continuation bytes.
    std::size_t last = alphaWParams.size() - 1;
    while (last > 0 && isContinuationByte(alphaWParams[last]))
        --last;
    // A single character leaves last at zero, and two characters leave last equal to first; both
    // cases give the empty text.
    if (last <= first)
        return {};
    return std::string(alphaWParams.substr(first, last - first));
}

namespace Pomiary {

// measurementDate and sampleArea can throw after earlier fields are already set, which leaves the
// record part-filled.
void set_reverb_data(Record& pomiar, const MappingTable& mainDict, const MappingTable& dbConfig) {
    setText(pomiar, "zleceniodawca_id", dbConfig, dbConfigName, "zleceniodawca_id");
    setText(pomiar, "typ_raportu_id", dbConfig, dbConfigName, "typ_raportu_id");
    setText(pomiar, "temperatura_z_probka", mainDict, definitionsConfig, "temperaturaPowietrzaProbka");
    setText(pomiar, "temperatura_bez_probki", mainDict, definitionsConfig, "temperaturaPowietrzaPusta");
    setText(pomiar, "wilgotnosc_z_probka", mainDict, definitionsConfig, "wilgotnoscWzglednaProbka");
    setText(pomiar, "wilgotnosc_bez_probki", mainDict, definitionsConfig, "wilgotnoscWzglednaPusta");
    pomiar.set("data_pomiaru", measurementDate(mainDict));
    setText(pomiar, "typ_montazu", mainDict, definitionsConfig, "typMontazu");
    setText(pomiar, "opis_montazu", mainDict, definitionsConfig, "opisMontazu");
    setText(pomiar, "liczba_elementow", mainDict, definitionsConfig, "liczbaElementow");
    pomiar.set("pole_powierzchni_probki", sampleArea(mainDict));
}

void set_impedance_tube_data(Record& pomiar, const MappingTable& mainDict, const MappingTable& dbConfig,
                             const MappingTable& reportCardConfig) {
    setText(pomiar, "zleceniodawca_id", dbConfig, dbConfigName, "zleceniodawca_id");
    setText(pomiar, "typ_raportu_id", dbConfig, dbConfigName, "typ_raportu_id");
    // The tube kind takes temperature and humidity from reportCardConfig rather than mainDict, and
    // it sets no empty-room climate.
    setText(pomiar, "temperatura_z_probka", reportCardConfig, reportCardConfigName, "temperatura");
    setText(pomiar, "wilgotnosc_z_probka", reportCardConfig, reportCardConfigName, "wilgotnosc");
    pomiar.set("data_pomiaru", measurementDate(mainDict));
}

} // namespace Pomiary

namespace Materialy {

void set_data(Record& material, const MappingTable& mainDict, const MappingTable& dbConfig) {
    setText(material, "nazwa", mainDict, definitionsConfig, "nazwaUstroju");
    setText(material, "typ_materialu_id", dbConfig, dbConfigName, "typ_materialu_id");
    setText(material, "producent_id", dbConfig, dbConfigName, "producent_id");
    setText(material, "opis_materialu", mainDict, definitionsConfig, "opisUstroju");
    setText(material, "dlugosc", dbConfig, dbConfigName, "dlugosc");
    setText(material, "szerokosc", dbConfig, dbConfigName, "szerokosc");
    setText(material, "wysokosc", dbConfig, dbConfigName, "wysokosc");
}

void set_data_impedance(Record& material, const measurement& sample, const MappingTable& mainDict,
                        const MappingTable& dbConfig) {
    // Name and thickness come from the sample itself, so each sample gives its own material.
    material.set("nazwa", sample.name);
    setText(material, "typ_materialu_id", dbConfig, dbConfigName, "typ_materialu_id");
    setText(material, "producent_id", dbConfig, dbConfigName, "producent_id");
    setText(material, "opis_materialu", mainDict, definitionsConfig, "opisUstroju");
    material.set("wysokosc", sample.thickness);
    // Unlike the chamber kind, an empty length or width is stored as null instead of the empty
    // text.
    material.set("dlugosc", textOrNullValue(entryValue(dbConfig, dbConfigName, "dlugosc")));
    material.set("szerokosc", textOrNullValue(entryValue(dbConfig, dbConfigName, "szerokosc")));
}

} // namespace Materialy

namespace WynikiPoglosowaAlpha {

void set_data(UnitOfWork& session, Record& result, const ResultTable& alpha, const RecordPtr& pomiar,
              const RecordPtr& material, const MappingTable& mainDict, const MappingTable& reportConfig,
              std::optional<bool> fotele_z_ludzmi) {
    // The links are set first; the class look-ups below read the database through session.
    linkMeasurementAndMaterial(result, pomiar, material);
    result.set("alpha_w", alphaWText(entryValue(mainDict, definitionsConfig, "alphaW")));
    result.set("alpha_w_ksztalt", alphaWShape(entryValue(mainDict, definitionsConfig, "alphaWParams")));
    result.link("klasypochlaniania",
                session.findFirst(records::KlasyPochlaniania, "klasa_pochlaniania",
                                  entryValue(mainDict, definitionsConfig, "klasaPochlaniania")));
    if (flagSet(reportConfig, reportConfigName, "raportDLa")) {
        setText(result, "dl_alpha", mainDict, definitionsConfig, "DLalpha");
        result.link("klasyekrany",
                    session.findFirst(records::KlasyEkrany, "klasa_ekranu",
                                      entryValue(mainDict, definitionsConfig, "klasaDLalpha")));
    }
    if (fotele_z_ludzmi)
        result.set("fotele_z_ludzmi", flagValue(*fotele_z_ludzmi));
    // setBands throws StageError for a short table; the upload has already checked the same shape
    // with requestedResultTable.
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

namespace WynikiImpedancyjnaAlpha {

void set_data(Record& result, const ThirdOctaveValues& values, const RecordPtr& pomiar,
              const RecordPtr& material) {
    linkMeasurementAndMaterial(result, pomiar, material);
    for (std::size_t band = 0; band < values.size(); ++band)
        result.set(thirdOctaveFields[band], values[band] ? Value{*values[band]} : Value{});
}

} // namespace WynikiImpedancyjnaAlpha

} // namespace sonavel
