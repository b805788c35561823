#pragma once

#include "helpers/database/database_record.h"
#include "helpers/mapping_table.h"
#include "reports/impedanceTubeAbs/measurement.h"
#include "reports/reverbChamberAbs/ReverbResults.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sonavel {

class UnitOfWork;

// The text of a record in lists: the short form of a material or client, the fields otherwise.
std::string entryText(UnitOfWork& session, Record& record);

// Lets the operator choose between the listed rows of the class and the new record: the chosen
// record (nullptr when the dialog was closed without a choice) and whether it is the new one.
std::pair<RecordPtr, bool> compareEntriesWithDb(UnitOfWork& session, std::string_view class_type,
                                                const RecordPtr& entry);

// Files a chamber measurement: the measurement, the material the operator chooses among the stored
// ones and the new one, and the result rows the report flags ask for, in one commit. A bad date or
// area, or a result table the flags ask for that is missing or short, ends the stage before the
// entry choice opens; no material chosen ends it with "Nie wybrano materialu, kończę pracę".
// Nothing is written unless everything is; "Wyniki dodano do bazy danych" follows the commit.
void uploadReverberationResults(UnitOfWork& session, const MappingTable& mainDict,
                                const MappingTable& dbConfig, const MappingTable& reportConfig,
                                const ReverbResults& results);

// Files a tube measurement: the measurement and, per sample, a new material and its result row, in
// one commit; "Wyniki dodano do bazy danych" follows it.
void uploadImpedanceTubeResults(UnitOfWork& session, const MappingTable& mainDict,
                                const MappingTable& dbConfig, const MappingTable& reportCardConfig,
                                const std::vector<measurement>& results);

} // namespace sonavel
