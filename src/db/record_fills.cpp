#include "db/record_fills.h"

#include "db/value_reading.h"
#include "platform/stage_end.h"
#include "workbook/cell.h"

namespace sonavel {
namespace {

// Where an entry's value came from, for error messages.
std::string placeOf(const MappingEntry& entry) {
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

} // namespace

const std::string& entryValue(const MappingTable& table, std::string_view tableName, const std::string& key) {
    return entryOf(table, tableName, key).value;
}

bool flagSet(const MappingTable& table, std::string_view tableName, const std::string& key) {
    return !entryValue(table, tableName, key).empty();
}

void setEntryText(Record& record, std::string_view field, const MappingTable& table,
                  std::string_view tableName, const std::string& key) {
    record.set(field, entryValue(table, tableName, key));
}

Value textOrNullValue(const std::string& text) {
    return text.empty() ? Value{} : Value{text};
}

ColumnDateTime measurementDate(const MappingTable& mainDict) {
    const MappingEntry& entry = entryOf(mainDict, definitionsConfigName, "dataPomiaru");
    const auto date = readDateText(entry.value);
    if (!date)
        throw StageError(
            "dataPomiaru (" + placeOf(entry) + "): \"" + entry.value +
            "\" nie jest datą w postaci DD.MM.RR (np. 05.03.18); nic nie zapisano w bazie danych");
    return *date;
}

double sampleArea(const MappingTable& mainDict) {
    const MappingEntry& entry = entryOf(mainDict, definitionsConfigName, "polePowierzchniProbki");
    const auto area = readDecimalNumber(entry.value);
    if (!area)
        throw StageError("polePowierzchniProbki (" + placeOf(entry) + "): \"" + entry.value +
                         "\" nie jest liczbą (np. 10,8); nic nie zapisano w bazie danych");
    return *area;
}

void linkMeasurementAndMaterial(Record& result, const RecordPtr& pomiar, const RecordPtr& material) {
    result.link("pomiary", pomiar);
    result.link("materialy", material);
}

} // namespace sonavel
