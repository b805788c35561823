#pragma once

#include "db/record.h"
#include "db/value.h"
#include "model/mapping_table.h"

#include <string>
#include <string_view>

// What the kinds' record fills share: the texts of mapping-table entries, the measurement's date and
// sample area read from them, and the links of a result row.
namespace sonavel {

// The tables' names in error messages.
inline constexpr std::string_view definitionsConfigName = "definitionsConfig";
inline constexpr std::string_view reportConfigName = "reportConfig";
inline constexpr std::string_view reportCardConfigName = "reportCardConfig";
inline constexpr std::string_view dbConfigName = "dbConfig";

// The value of a mapping table's entry; throws StageError naming the table when the entry is missing.
const std::string& entryValue(const MappingTable& table, std::string_view tableName, const std::string& key);
// A flag entry is set when its value is not the empty text.
bool flagSet(const MappingTable& table, std::string_view tableName, const std::string& key);

// Sets a field of the record to the text of a table's entry.
void setEntryText(Record& record, std::string_view field, const MappingTable& table,
                  std::string_view tableName, const std::string& key);
// The text, or null for the empty text.
Value textOrNullValue(const std::string& text);

// `dataPomiaru` read as a date (readDateText); throws StageError naming the key, its cell and text.
ColumnDateTime measurementDate(const MappingTable& mainDict);
// `polePowierzchniProbki` read as a number (readDecimalNumber); throws StageError like measurementDate.
double sampleArea(const MappingTable& mainDict);

// Links a result row to its measurement and material.
void linkMeasurementAndMaterial(Record& result, const RecordPtr& pomiar, const RecordPtr& material);

} // namespace sonavel
