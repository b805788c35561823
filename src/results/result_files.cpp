/*
 * Writes results as CSV and as one-line JSON. Both take the named columns from resultFields and
 * then add the bands and the octaves. Each FieldValue goes through a visitor for its format: CSV
 * keeps a decimal's stored text, while JSON takes its number. CsvLine joins the fields, resultsCsv
 * is the header followed by one line per row, and writeResultsCsv hands the whole text to
 * writeTextAtomic.
 */
#include "results/result_files.h"

#include "platform/files.h"
#include "results/result_fields.h"
#include "results/search_sql.h"

#include <nlohmann/json.hpp>

namespace sonavel::results {
namespace {

std::string csvText(std::string_view text) {
    // Only texts holding a comma, a quote, a CR or a LF are quoted, and each quote inside is
    // doubled: a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

std::string csvField(const FieldValue& value) {
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(const std::string& text) const { return csvText(text); }
        // A decimal is written as the server's own text, such as "0.85", and is never quoted.
        std::string operator()(const StoredDecimal& number) const { return number.text; }
        std::string operator()(std::uint64_t key) const { return std::to_string(key); }
        // Yes/no goes out as 1 and 0.
        std::string operator()(bool flag) const { return flag ? "1" : "0"; }
    };
    return std::visit(Visitor{}, value);
}

std::string csvField(const std::optional<StoredDecimal>& value) {
    return value ? value->text : std::string();
}

nlohmann::ordered_json jsonValue(const FieldValue& value) {
    struct Visitor {
        nlohmann::ordered_json operator()(std::monostate) const { return nullptr; }
        nlohmann::ordered_json operator()(const std::string& text) const { return text; }
        // JSON carries the parsed double as a number, not the stored text.
        nlohmann::ordered_json operator()(const StoredDecimal& number) const { return number.value; }
        nlohmann::ordered_json operator()(std::uint64_t key) const { return key; }
        nlohmann::ordered_json operator()(bool flag) const { return flag; }
    };
    return std::visit(Visitor{}, value);
}

nlohmann::ordered_json jsonValue(const std::optional<StoredDecimal>& value) {
    return value ? nlohmann::ordered_json(value->value) : nlohmann::ordered_json(nullptr);
}

// Fields joined by commas, ended by a line feed.
class CsvLine {
public:
    // separator_ starts as an empty string_view, so nothing precedes the first field and a comma
    // precedes every later one.
    void add(const std::string& field) {
        line_ += separator_;
        line_ += field;
        separator_ = ",";
    }
    // The line is moved out, so a CsvLine yields one line.
    std::string take() { return std::move(line_) + "\n"; }

private:
    std::string line_;
    std::string_view separator_;
};

} // namespace

std::string resultsCsvHeader() {
    CsvLine line;
    for (const ResultField& column : resultFields())
        line.add(std::string(column.name));
    for (std::size_t band = 0; band < acoustics::bandCount; ++band)
        line.add(thirdOctaveColumn(band));
    for (std::size_t octave = 0; octave < acoustics::octaveCount; ++octave)
        line.add(octaveColumn(octave));
    return line.take();
}

std::string resultCsvLine(const ResultRow& row) {
    CsvLine line;
    for (const ResultField& column : resultFields())
        line.add(csvField(column.value(row)));
    // The band values, then the octave values, follow the named columns in the order the header
    // lists them.
    for (const auto& band : row.bands)
        line.add(csvField(band));
    for (const auto& octave : row.octaves)
        line.add(csvField(octave));
    return line.take();
}

std::string resultsCsv(const std::vector<ResultRow>& rows) {
    std::string csv = resultsCsvHeader();
    for (const ResultRow& row : rows)
        csv += resultCsvLine(row);
    return csv;
}

void writeResultsCsv(const std::filesystem::path& file, const std::vector<ResultRow>& rows) {
    writeTextAtomic(file, resultsCsv(rows));
}

std::string resultJson(const ResultRow& row) {
    nlohmann::ordered_json object;
    for (const ResultField& column : resultFields())
        object[std::string(column.name)] = jsonValue(column.value(row));
    // ordered_json keeps insertion order, so each object lists the named fields, then "bands",
    // then "octaves", each map keyed by frequency from low to high.
    nlohmann::ordered_json bands = nlohmann::ordered_json::object();
    for (std::size_t band = 0; band < acoustics::bandCount; ++band)
        bands[bandFrequencyName(band)] = jsonValue(row.bands[band]);
    nlohmann::ordered_json octaves = nlohmann::ordered_json::object();
    for (std::size_t octave = 0; octave < acoustics::octaveCount; ++octave)
        octaves[octaveFrequencyName(octave)] = jsonValue(row.octaves[octave]);
    object["bands"] = std::move(bands);
    object["octaves"] = std::move(octaves);
    // An indent of -1 gives one line. ensure_ascii false keeps Polish letters as UTF-8, and
    // error_handler_t::replace puts U+FFFD in place of invalid UTF-8 instead of throwing.
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace sonavel::results
