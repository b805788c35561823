#pragma once

#include "acoustics/frequency_bands.h"
#include "db/record.h"
#include "model/mapping_table.h"
#include "model/tube_sample.h"

#include <optional>
#include <string>
#include <vector>

namespace sonavel {

class UnitOfWork;

// One value per one-third-octave band from 100 Hz to 5000 Hz; nothing for a band without a value.
using ThirdOctaveValues = acoustics::PerBand<std::optional<std::string>>;

// Places an impedance tube sample's absorption texts into the one-third-octave bands: each value
// goes to the nominal band whose centre frequency is nearest to its frequency on a logarithmic
// scale, when it lies within a sixth of an octave of it ("126" goes to 125 Hz). Frequencies whose
// nearest nominal band lies outside 100-5000 Hz (50, 63, 80, 6300 Hz, ...) have no column and are
// left out. Throws StageError naming the sample for a frequency text that is not a positive number,
// a frequency between two bands, two values in one band, or lists of different lengths.
ThirdOctaveValues impedanceBandValues(const measurement& sample);

// The tube kind's record fills, one namespace per record class. Every value is the entry's text
// unless said otherwise; a column not filled stays unset, so the database's default applies.
namespace Pomiary {
// The measurement: ids, the temperature and humidity as the caller prepared them in
// reportCardConfig, and the date.
void set_impedance_tube_data(Record& pomiar, const MappingTable& mainDict, const MappingTable& dbConfig,
                             const MappingTable& reportCardConfig);
} // namespace Pomiary

namespace Materialy {
// One sample: its Polish name and thickness; an empty length or width becomes null.
void set_data_impedance(Record& material, const measurement& sample, const MappingTable& mainDict,
                        const MappingTable& dbConfig);
} // namespace Materialy

namespace WynikiImpedancyjnaAlpha {
// The 18 one-third-octave values in band order, null where a band has none.
void set_data(Record& result, const ThirdOctaveValues& values, const RecordPtr& pomiar,
              const RecordPtr& material);
} // namespace WynikiImpedancyjnaAlpha

// Files a tube measurement: the measurement and, per sample, a new material and its result row, in
// one commit; "Wyniki dodano do bazy danych" follows it. When a tube measurement of the same client
// and date with a sample of one of these names is stored already, the operator is asked first
// (mayFileMeasurement); "Nie" ends the stage with nothing written.
void upload_impedance_tube_results(UnitOfWork& session, const MappingTable& mainDict,
                                   const MappingTable& dbConfig, const MappingTable& reportCardConfig,
                                   const std::vector<measurement>& results);

} // namespace sonavel
