/*
 * Files a tube job in the database as one measurement record, plus a material record and a result
 * record for each sample. impedanceBandValues puts each sample's absorption into the
 * one-third-octave columns by the nearest nominal band. It leaves out frequencies outside the
 * columns and refuses frequencies between bands or two frequencies in one band.
 * upload_impedance_tube_results assigns the bands of every sample first, then asks
 * mayFileMeasurement whether to go on, then adds the records and commits once.
 */
#include "tube/upload.h"

#include "db/band_columns.h"
#include "db/record_fills.h"
#include "db/stored_measurements.h"
#include "db/unit_of_work.h"
#include "db/value_reading.h"
#include "platform/log.h"
#include "platform/stage_end.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace sonavel {
namespace {

// The nominal one-third-octave centre frequencies of the audible range: the columns' bands with the
// neighbours outside them, listed so that a frequency nearer to them is left out instead of being
// pushed into the first or last column.
constexpr std::array<double, 10> belowColumns{10, 12.5, 16, 20, 25, 31.5, 40, 50, 63, 80};
constexpr std::array<double, 6> aboveColumns{6300, 8000, 10000, 12500, 16000, 20000};
// Index of the first column band in audibleBands, since the bands below the columns come first.
constexpr std::size_t firstColumnBand = belowColumns.size();
constexpr std::size_t lastColumnBand = firstColumnBand + acoustics::bandCount - 1;

// The bands below the columns, the column bands and the bands above them, in that order;
// subtracting firstColumnBand from an index in the middle part gives its column.
constexpr auto audibleBands = [] {
    std::array<double, belowColumns.size() + acoustics::bandCount + aboveColumns.size()> bands{};
    std::size_t i = 0;
    for (double f : belowColumns)
        bands[i++] = f;
    for (int f : acoustics::nominalFrequencies)
        bands[i++] = f;
    for (double f : aboveColumns)
        bands[i++] = f;
    return bands;
}();

// Half the one-third-octave step. A frequency further than this from its nearest nominal band
// cannot be given to that band.
constexpr double sixthOfAnOctave = 1.0 / 6.0;

std::string bandHertz(std::size_t column) {
    return std::to_string(acoustics::nominalFrequencies[column]);
}

std::string sampleName(const measurement& sample) {
    return "próbka \"" + (sample.basename.empty() ? sample.name : sample.basename) + "\"";
}

} // namespace

ThirdOctaveValues impedanceBandValues(const measurement& sample) {
    if (sample.frequency.size() != sample.absorption.size())
        throw StageError(sampleName(sample) + " ma " + std::to_string(sample.frequency.size()) +
                         " częstotliwości, ale " + std::to_string(sample.absorption.size()) +
                         " wartości współczynnika pochłaniania");
    ThirdOctaveValues values;
    acoustics::PerBand<const std::string*> frequencyOf{};
    for (std::size_t i = 0; i < sample.frequency.size(); ++i) {
        const std::string& text = sample.frequency[i];
        // A positive value is required because the distance is the logarithm of a ratio.
        const auto frequency = readDecimalNumber(text);
        if (!frequency || *frequency <= 0)
            throw StageError(sampleName(sample) + ": częstotliwość \"" + text +
                             "\" nie jest liczbą dodatnią; nie można jej przypisać pasma tercjowego");
        std::size_t nearest = 0;
        double distance = INFINITY;
        for (std::size_t band = 0; band < audibleBands.size(); ++band) {
            // The distance is measured in octaves: 1030 Hz against the 1000 Hz band gives
            // log2(1.03), about 0.043.
            const double octaves = std::abs(std::log2(*frequency / audibleBands[band]));
            // A strict comparison means that on an exact tie the lower band is kept.
            if (octaves < distance) {
                distance = octaves;
                nearest = band;
            }
        }
        // A frequency nearest a band outside the columns, e.g. 6300 Hz, is skipped without an
        // error.
        if (nearest < firstColumnBand || nearest > lastColumnBand)
            continue;
        if (distance > sixthOfAnOctave)
            throw StageError(
                sampleName(sample) + ": częstotliwość " + text +
                " Hz leży między pasmami tercjowymi (najbliższe: " + bandHertz(nearest - firstColumnBand) +
                " Hz); nie wiadomo, do którego pasma należy jej wartość");
        const std::size_t column = nearest - firstColumnBand;
        // A second frequency on a taken column ends the stage, naming both frequencies, because
        // the record has one field per band.
        if (frequencyOf[column])
            throw StageError(sampleName(sample) + ": częstotliwości " + *frequencyOf[column] + " Hz i " +
                             text + " Hz należą do tego samego pasma tercjowego " + bandHertz(column) +
                             " Hz; w bazie danych jest miejsce tylko na jedną wartość");
        frequencyOf[column] = &text;
        // The absorption text is stored as it is; columns that no frequency reaches stay without a
        // value.
        values[column] = sample.absorption[i];
    }
    return values;
}

namespace Pomiary {

void set_impedance_tube_data(Record& pomiar, const MappingTable& mainDict, const MappingTable& dbConfig,
                             const MappingTable& reportCardConfig) {
    setEntryText(pomiar, "zleceniodawca_id", dbConfig, dbConfigName, "zleceniodawca_id");
    setEntryText(pomiar, "typ_raportu_id", dbConfig, dbConfigName, "typ_raportu_id");
    // Temperature and humidity come from the card settings, not from the export.
    setEntryText(pomiar, "temperatura_z_probka", reportCardConfig, reportCardConfigName, "temperatura");
    setEntryText(pomiar, "wilgotnosc_z_probka", reportCardConfig, reportCardConfigName, "wilgotnosc");
    pomiar.set("data_pomiaru", measurementDate(mainDict));
}

} // namespace Pomiary

namespace Materialy {

void set_data_impedance(Record& material, const measurement& sample, const MappingTable& mainDict,
                        const MappingTable& dbConfig) {
    material.set("nazwa", sample.name);
    setEntryText(material, "typ_materialu_id", dbConfig, dbConfigName, "typ_materialu_id");
    setEntryText(material, "producent_id", dbConfig, dbConfigName, "producent_id");
    setEntryText(material, "opis_materialu", mainDict, definitionsConfigName, "opisUstroju");
    material.set("wysokosc", sample.thickness);
    material.set("dlugosc", textOrNullValue(entryValue(dbConfig, dbConfigName, "dlugosc")));
    material.set("szerokosc", textOrNullValue(entryValue(dbConfig, dbConfigName, "szerokosc")));
}

} // namespace Materialy

namespace WynikiImpedancyjnaAlpha {

void set_data(Record& result, const ThirdOctaveValues& values, const RecordPtr& pomiar,
              const RecordPtr& material) {
    linkMeasurementAndMaterial(result, pomiar, material);
    // A band without a value is stored as an empty Value.
    for (std::size_t band = 0; band < values.size(); ++band)
        result.set(thirdOctaveField(band), values[band] ? Value{*values[band]} : Value{});
}

} // namespace WynikiImpedancyjnaAlpha

void upload_impedance_tube_results(UnitOfWork& session, const MappingTable& mainDict,
                                   const MappingTable& dbConfig, const MappingTable& reportCardConfig,
                                   const std::vector<measurement>& results) {
    PendingGuard guard(session);
    auto pomiar = session.create(records::Pomiary);
    Pomiary::set_impedance_tube_data(*pomiar, mainDict, dbConfig, reportCardConfig);
    // Every sample is placed into its bands before the operator is asked anything.
    std::vector<ThirdOctaveValues> bands;
    MeasurementIdentity identity{{records::WynikiImpedancyjnaAlpha},
                                 entryValue(dbConfig, dbConfigName, "zleceniodawca_id"),
                                 measurementDate(mainDict),
                                 {}};
    for (const measurement& sample : results) {
        bands.push_back(impedanceBandValues(sample));
        identity.materialNames.push_back(sample.name);
    }
    // The question comes after every sample has been placed, so a bad frequency stops the stage
    // before the operator is asked. A refusal ends it before anything is added to the session.
    if (!mayFileMeasurement(session, identity))
        throw StageEnded{};
    session.add(pomiar);
    // Each result is linked to the one measurement and to its own material before both are added.
    for (std::size_t i = 0; i < results.size(); ++i) {
        auto material = session.create(records::Materialy);
        Materialy::set_data_impedance(*material, results[i], mainDict, dbConfig);
        auto result = session.create(records::WynikiImpedancyjnaAlpha);
        WynikiImpedancyjnaAlpha::set_data(*result, bands[i], pomiar, material);
        session.add(result);
        session.add(material);
    }
    // A single commit covers the measurement and every sample's records.
    session.commit();
    logLine("Wyniki dodano do bazy danych");
}

} // namespace sonavel
