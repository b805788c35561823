#pragma once

#include "db/record.h"
#include "model/chamber_result_tables.h"
#include "model/mapping_table.h"

#include <optional>
#include <string>
#include <string_view>

namespace sonavel {

class UnitOfWork;

// A result table that the report flags ask for; throws StageError naming it when it is missing.
const BandTable& requestedResultTable(const std::optional<BandTable>& table, const char* key);

// The chamber kind's record fills, one namespace per record class. Every value is the entry's text
// unless said otherwise; a column not filled stays unset, so the database's default applies.
namespace Pomiary {
// The measurement: ids from dbConfig, climate, date, mounting, elements and area.
void set_reverb_data(Record& pomiar, const MappingTable& mainDict, const MappingTable& dbConfig);
} // namespace Pomiary

namespace Materialy {
// The material, empty texts included.
void set_data(Record& material, const MappingTable& mainDict, const MappingTable& dbConfig);
} // namespace Materialy

namespace WynikiPoglosowaAlpha {
// An absorption coefficient result from one `alpha` table. The class look-ups read the database
// (plain reads, before anything of the upload is written); a class text no row holds leaves the
// link empty. `dl_alpha` and the screen class only with `raportDLa`; `fotele_z_ludzmi` only when a
// flag is given.
void set_data(UnitOfWork& session, Record& result, const BandTable& alpha, const RecordPtr& pomiar,
              const RecordPtr& material, const MappingTable& mainDict, const MappingTable& reportConfig,
              std::optional<bool> fotele_z_ludzmi = std::nullopt);
} // namespace WynikiPoglosowaAlpha

namespace WynikiPoglosowaA {
// An equivalent absorption area result from one `a` table.
void set_data(Record& result, const BandTable& a, const RecordPtr& pomiar, const RecordPtr& material,
              std::optional<bool> fotele_z_ludzmi = std::nullopt);
} // namespace WynikiPoglosowaA

// αw with every comma replaced by a point.
std::string alphaWText(std::string_view alphaW);
// The shape indicators of αw: the text without its first and last character ("(MH)" gives "MH"),
// empty for a text of fewer than three characters.
std::string alphaWShape(std::string_view alphaWParams);

// Files a chamber measurement: the measurement, the material the operator chooses among the stored
// ones and the new one, and the result rows the report flags ask for, in one commit. A bad date or
// area, or a result table the flags ask for that is missing, ends the stage before the
// entry choice opens; no material chosen ends it with "Nie wybrano materialu, kończę pracę". When a
// chamber measurement of the same client, date and material is stored already, the operator is asked
// first (mayFileMeasurement); "Nie" ends the stage with nothing written.
// Nothing is written unless everything is; "Wyniki dodano do bazy danych" follows the commit.
void upload_reverberation_results(UnitOfWork& session, const MappingTable& mainDict,
                                  const MappingTable& dbConfig, const MappingTable& reportConfig,
                                  const ReverbResults& results);

} // namespace sonavel
