/*
 * Defines the exported columns of a result once. Each column is a name and a plain function that
 * reads its value from a ResultRow into a FieldValue. The CSV and JSON writers both walk this one
 * list, so its order is the column order of both. The names of bands and octaves come from the
 * centre-frequency tables of acoustics.
 */
#include "results/result_fields.h"

#include "acoustics/frequency_bands.h"
#include "results/dates.h"

namespace sonavel::results {
namespace {

// An empty optional becomes monostate, which the writers show as an empty field or null. The same
// template serves optional texts and optional StoredDecimal values, since both are FieldValue
// alternatives.
template <typename T> FieldValue optionalValue(const std::optional<T>& value) {
    if (!value)
        return std::monostate{};
    return *value;
}

} // namespace

const std::vector<ResultField>& resultFields() {
    // The lambdas capture nothing, so they convert to the function pointer that ResultField holds.
    // That pointer type requires them all to return FieldValue, which is why those returning a
    // key, a name or a flag state "-> FieldValue".
    static const std::vector<ResultField> fields{
        {"kind", [](const ResultRow& r) -> FieldValue { return std::string(kindWord(r.kind)); }},
        {"result_id", [](const ResultRow& r) -> FieldValue { return r.resultId; }},
        {"material_id", [](const ResultRow& r) -> FieldValue { return r.materialId; }},
        {"material", [](const ResultRow& r) -> FieldValue { return r.material; }},
        {"producer", [](const ResultRow& r) { return optionalValue(r.producer); }},
        {"client", [](const ResultRow& r) { return optionalValue(r.client); }},
        {"material_type", [](const ResultRow& r) { return optionalValue(r.materialType); }},
        {"measurement_id", [](const ResultRow& r) -> FieldValue { return r.measurementId; }},
        {"date",
         [](const ResultRow& r) -> FieldValue {
             // The date goes out as ISO text such as "2026-01-31", without its time.
             return r.measured ? FieldValue{isoDate(*r.measured)} : FieldValue{};
         }},
        {"seats_occupied", [](const ResultRow& r) -> FieldValue { return r.seatsOccupied; }},
        {"alpha_w", [](const ResultRow& r) { return optionalValue(r.alphaW); }},
        {"shape_indicators", [](const ResultRow& r) -> FieldValue { return r.shapeIndicators; }},
        {"class", [](const ResultRow& r) { return optionalValue(r.absorptionClass); }},
        {"dl_alpha", [](const ResultRow& r) { return optionalValue(r.dlAlpha); }},
        {"dl_alpha_category", [](const ResultRow& r) { return optionalValue(r.dlAlphaCategory); }},
        {"sample_area_m2", [](const ResultRow& r) { return optionalValue(r.sampleArea); }},
        {"thickness", [](const ResultRow& r) { return optionalValue(r.thickness); }},
    };
    return fields;
}

std::string bandFrequencyName(std::size_t band) {
    // at() throws std::out_of_range for an index past the frequency table.
    return std::to_string(acoustics::nominalFrequencies.at(band));
}

std::string octaveFrequencyName(std::size_t octave) {
    return std::to_string(acoustics::octaveFrequencies.at(octave));
}

} // namespace sonavel::results
