#pragma once

#include "helpers/database/database_bands.h"
#include "helpers/database/database_record.h"
#include "helpers/database/database_value.h"
#include "helpers/mapping_table.h"
#include "reports/impedanceTubeAbs/measurement.h"
#include "reports/reverbChamberAbs/ReverbResults.h"

#include <optional>
#include <string>
#include <string_view>

namespace sonavel {

class UnitOfWork;

// The value of a mapping table's entry; throws StageError naming the table when the entry is missing.
const std::string& entryValue(const MappingTable& table, std::string_view tableName, const std::string& key);
// A flag entry is set when its value is not the empty text.
bool flagSet(const MappingTable& table, std::string_view tableName, const std::string& key);

// `dataPomiaru` read as a date (readDateText); throws StageError naming the key, its cell and text.
ColumnDateTime measurementDate(const MappingTable& mainDict);
// `polePowierzchniProbki` read as a number (readDecimalNumber); throws StageError like measurementDate.
double sampleArea(const MappingTable& mainDict);

// A result table of the chamber kind that the report flags ask for: 18 rows of at least five texts.
// Throws StageError when it is missing or shorter.
const ResultTable& requestedResultTable(const ReverbResults& results, const std::string& key);

// The record fills of the uploads, one namespace per record class. Every value is the entry's text
// unless said otherwise; a column not filled stays unset, so the database's default applies.
namespace Pomiary {
// The chamber kind's measurement: ids from dbConfig, climate, date, mounting, elements and area.
void set_reverb_data(Record& pomiar, const MappingTable& mainDict, const MappingTable& dbConfig);
// The tube kind's measurement: ids, the temperature and humidity as the caller prepared them in
// reportCardConfig, and the date.
void set_impedance_tube_data(Record& pomiar, const MappingTable& mainDict, const MappingTable& dbConfig,
                             const MappingTable& reportCardConfig);
} // namespace Pomiary

namespace Materialy {
// The chamber kind's material, empty texts included.
void set_data(Record& material, const MappingTable& mainDict, const MappingTable& dbConfig);
// One tube sample: its Polish name and thickness; an empty length or width becomes null.
void set_data_impedance(Record& material, const measurement& sample, const MappingTable& mainDict,
                        const MappingTable& dbConfig);
} // namespace Materialy

namespace WynikiPoglosowaAlpha {
// An absorption coefficient result from one `alpha` table. The class look-ups read the database
// (plain reads, before anything of the upload is written); a class text no row holds leaves the
// link empty. `dl_alpha` and the screen class only with `raportDLa`; `fotele_z_ludzmi` only when a
// flag is given.
void set_data(UnitOfWork& session, Record& result, const ResultTable& alpha, const RecordPtr& pomiar,
              const RecordPtr& material, const MappingTable& mainDict, const MappingTable& reportConfig,
              std::optional<bool> fotele_z_ludzmi = std::nullopt);
} // namespace WynikiPoglosowaAlpha

namespace WynikiPoglosowaA {
// An equivalent absorption area result from one `a` table.
void set_data(Record& result, const ResultTable& a, const RecordPtr& pomiar, const RecordPtr& material,
              std::optional<bool> fotele_z_ludzmi = std::nullopt);
} // namespace WynikiPoglosowaA

namespace WynikiImpedancyjnaAlpha {
// An impedance tube result: the 18 one-third-octave values in band order, null where a band has none.
void set_data(Record& result, const ThirdOctaveValues& values, const RecordPtr& pomiar,
              const RecordPtr& material);
} // namespace WynikiImpedancyjnaAlpha

// αw with every comma replaced by a point.
std::string alphaWText(std::string_view alphaW);
// The shape indicators of αw: the text without its first and last character ("(MH)" gives "MH"),
// empty for a text of fewer than three characters.
std::string alphaWShape(std::string_view alphaWParams);

} // namespace sonavel
