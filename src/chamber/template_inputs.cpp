/*
 * Parses and validates the JSON input map that names a template's input cells, then turns the map
 * and the measured values into cell writes. MapReader reads the file and rejects a wrong version,
 * unknown keys, missing entries and malformed addresses. It rewrites every address through
 * cellName and records each sheet!cell it has handed out, so that no cell is named twice.
 * inputAssignments emits the cells in a fixed order (empty chamber, sample chamber, then the
 * optional settings), and writeInputs appends the extra cells and writes them in one call.
 */
#include "chamber/template_inputs.h"

#include "chamber/result_cells.h"
#include "platform/files.h"
#include "workbook/workbook.h"
#include "workbook/xlsx_parts.h"
#include "workbook/xlsx_values.h"

#include <map>
#include <nlohmann/json.hpp>

namespace sonavel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Only this exact integer is accepted. A JSON 1.0 is a float for nlohmann, so it fails just like a
// string would.
constexpr int mapVersion = 1;

class MapReader {
public:
    explicit MapReader(fs::path path) : path_(std::move(path)) {}

    // The top level must be an object before allowOnly iterates its keys. The version is checked
    // before any measurement is read. Because the measurements are read before the optional cells,
    // a settings cell that repeats a measurement cell is reported at the settings entry, naming
    // the measurement entry as the earlier one.
    InputMap read() {
        const json document = parse();
        requireObject(document, "");
        allowOnly(document, "", {"version", "pusta", "probka", "pressure", "volume", "sampleArea"});
        const json* version = member(document, "", "version");
        if (!version->is_number_integer() || version->get<int>() != mapVersion)
            fail("version", "program zna tylko wersję " + std::to_string(mapVersion));
        InputMap map;
        map.empty = measurement(document, "pusta");
        map.withSample = measurement(document, "probka");
        map.pressure = optionalCell(document, "pressure");
        map.volume = optionalCell(document, "volume");
        map.sampleArea = optionalCell(document, "sampleArea");
        return map;
    }

private:
    // The entry path appears only when it is non-empty, giving "file: probka.humidity: …" for
    // nested entries and "file: …" for the whole document.
    [[noreturn]] void fail(const std::string& entry, const std::string& what) const {
        throw InputMapError(path_.string() + ": " + (entry.empty() ? "" : entry + ": ") + what);
    }

    // readText failures keep FileError's message unchanged, while JSON syntax errors report the
    // parser's byte offset.
    json parse() const {
        std::string text;
        try {
            text = readText(path_);
        } catch (const FileError& error) {
            throw InputMapError(error.what());
        }
        try {
            return json::parse(text);
        } catch (const json::parse_error& error) {
            // fail never returns, so no value needs to follow.
            fail("", "niepoprawny JSON (bajt " + std::to_string(error.byte) + ")");
        }
    }

    // join("probka", "reverbTimes") gives "probka.reverbTimes"; an empty parent gives the key
    // alone.
    static std::string join(const std::string& parent, const std::string& key) {
        return parent.empty() ? key : parent + "." + key;
    }

    void requireObject(const json& node, const std::string& entry) const {
        if (!node.is_object())
            fail(entry, "oczekiwano obiektu { … }");
    }

    // Each key of the object is compared by string against the allowed list. The first unknown key
    // in iteration order fails with its dotted path.
    void allowOnly(const json& node, const std::string& entry,
                   std::initializer_list<const char*> keys) const {
        for (const auto& item : node.items())
            if (std::find_if(keys.begin(), keys.end(), [&](const char* key) { return item.key() == key; }) ==
                keys.end())
                fail(join(entry, item.key()), "nieznany wpis");
    }

    // The returned pointer points into node and is valid only while the parsed document lives.
    const json* member(const json& node, const std::string& entry, const std::string& key) const {
        const auto found = node.find(key);
        if (found == node.end())
            fail(join(entry, key), "brak wpisu");
        return &*found;
    }

    // A non-string value and an empty string fail with the same message.
    std::string text(const json& node, const std::string& entry, const std::string& key) const {
        const json* value = member(node, entry, key);
        if (!value->is_string() || value->get<std::string>().empty())
            fail(join(entry, key), "oczekiwano niepustego tekstu");
        return value->get<std::string>();
    }

    CellReference reference(const std::string& cell, const std::string& entry) {
        const auto parsed = parseCellReference(cell);
        if (!parsed)
            fail(entry, inQuotes(cell) + " nie jest adresem komórki (np. C83)");
        return *parsed;
    }

    // The key is built from the normalised address, so two spellings that parse to the same cell
    // collide. The first entry to claim a cell keeps it, and a later one fails naming that first
    // entry.
    InputCell remember(InputCell cell, const std::string& entry) {
        const auto [place, added] = seen_.emplace(cell.sheet + "!" + cell.cell, entry);
        if (!added)
            fail(entry, "komórka " + cell.cell + " arkusza " + inQuotes(cell.sheet) + " jest już wejściem " +
                            place->second);
        return cell;
    }

    InputCell singleCell(const json& node, const std::string& entry) {
        requireObject(node, entry);
        allowOnly(node, entry, {"sheet", "cell"});
        // The address is parsed and rewritten through cellName, so the stored cell and the
        // duplicate key use one form. The sheet name is compared exactly as written.
        InputCell cell{text(node, entry, "sheet"), text(node, entry, "cell")};
        const CellReference place = reference(cell.cell, join(entry, "cell"));
        cell.cell = cellName(place.row, place.col);
        return remember(cell, entry);
    }

    // An absent key gives nullopt, but a present key must be a complete cell object; a null or {}
    // fails instead of counting as absent.
    std::optional<InputCell> optionalCell(const json& document, const std::string& key) {
        if (!document.contains(key))
            return std::nullopt;
        return singleCell(document[key], key);
    }

    acoustics::PerBand<InputCell> reverbTimes(const json& node, const std::string& entry) {
        requireObject(node, entry);
        allowOnly(node, entry, {"sheet", "range", "cells"});
        const std::string sheet = text(node, entry, "sheet");
        std::vector<CellReference> places;
        // Exactly one of "range" and "cells" must be present; both or neither fails.
        if (node.contains("range") == node.contains("cells"))
            fail(entry, "podaj albo \"range\", albo \"cells\"");
        if (node.contains("range")) {
            const std::string range = text(node, entry, "range");
            const auto colon = range.find(':');
            if (colon == std::string::npos)
                fail(join(entry, "range"), inQuotes(range) + " nie jest zakresem (np. C14:C31)");
            const CellReference first = reference(range.substr(0, colon), join(entry, "range"));
            const CellReference last = reference(range.substr(colon + 1), join(entry, "range"));
            // A range is read forward only: "C14:C31" is a column, while "C31:C14" is neither a
            // column nor a row and fails. "C14:C14" counts as a column of one cell and then fails
            // the count check.
            const bool column = first.col == last.col && last.row >= first.row;
            const bool row = first.row == last.row && last.col >= first.col;
            if (!column && !row)
                fail(join(entry, "range"),
                     "zakres " + range + " nie leży w jednej kolumnie ani w jednym wierszu");
            // Example: C14:C31 gives 31 - 14 + 1 = 18. The ordering checks above keep the
            // subtraction from wrapping.
            const std::size_t count = column ? last.row - first.row + 1 : last.col - first.col + 1;
            if (count != acoustics::bandCount)
                fail(join(entry, "range"), "zakres " + range + " ma " + std::to_string(count) +
                                               " komórek, a pasm jest " +
                                               std::to_string(acoustics::bandCount));
            // Cells are expanded from the first address onward, so index 0 is the first band.
            for (std::size_t i = 0; i < count; ++i)
                places.push_back(column ? CellReference{first.row + i, first.col}
                                        : CellReference{first.row, first.col + i});
        } else {
            // contains was checked above, so this lookup is on a key that exists.
            const json& cells = node["cells"];
            if (!cells.is_array() || cells.size() != acoustics::bandCount)
                fail(join(entry, "cells"),
                     "oczekiwano listy " + std::to_string(acoustics::bandCount) + " adresów");
            for (const auto& cell : cells) {
                if (!cell.is_string())
                    fail(join(entry, "cells"), "oczekiwano adresów komórek jako tekstu");
                places.push_back(reference(cell.get<std::string>(), join(entry, "cells")));
            }
        }
        acoustics::PerBand<InputCell> result;
        for (std::size_t i = 0; i < acoustics::bandCount; ++i)
            result[i] = remember({sheet, cellName(places[i].row, places[i].col)}, entry);
        return result;
    }

    MeasurementInputCells measurement(const json& document, const std::string& key) {
        // Both measurements are read by the same code. A missing measurement, or a missing
        // reverbTimes, temperature or humidity inside one, fails with its dotted path.
        const json& node = *member(document, "", key);
        requireObject(node, key);
        allowOnly(node, key, {"reverbTimes", "temperature", "humidity"});
        MeasurementInputCells cells;
        cells.reverbTimes = reverbTimes(*member(node, key, "reverbTimes"), join(key, "reverbTimes"));
        cells.temperature = singleCell(*member(node, key, "temperature"), join(key, "temperature"));
        cells.humidity = singleCell(*member(node, key, "humidity"), join(key, "humidity"));
        return cells;
    }

    fs::path path_;
    std::map<std::string, std::string> seen_;
};

// Appends the 18 times in band order, then the temperature and the humidity: 20 assignments per
// measurement.
void addMeasurement(std::vector<CellAssignment>& out, const MeasurementInputCells& cells,
                    const MeasurementInputs& values) {
    for (std::size_t band = 0; band < acoustics::bandCount; ++band)
        out.push_back(
            {cells.reverbTimes[band].sheet, cells.reverbTimes[band].cell, values.reverbTimes[band]});
    out.push_back({cells.temperature.sheet, cells.temperature.cell, values.temperature});
    out.push_back({cells.humidity.sheet, cells.humidity.cell, values.humidity});
}

// An assignment is added only when both the cell and the value are present.
void addOptional(std::vector<CellAssignment>& out, const std::optional<InputCell>& cell,
                 const std::optional<double>& value) {
    if (cell && value)
        out.push_back({cell->sheet, cell->cell, *value});
}

} // namespace

// replace_extension replaces only the last extension: "a.b.xlsm" becomes "a.b.inputs.json", and a
// path without an extension gets it appended.
fs::path inputMapPathFor(const fs::path& templatePath) {
    fs::path map = templatePath;
    map.replace_extension(".inputs.json");
    return map;
}

// A fresh reader is built for each load, so the record of claimed cells starts empty.
InputMap loadInputMap(const fs::path& path) {
    return MapReader(path).read();
}

std::vector<CellAssignment> inputAssignments(const InputMap& map, const InputValues& values) {
    std::vector<CellAssignment> cells;
    addMeasurement(cells, map.empty, values.empty);
    addMeasurement(cells, map.withSample, values.withSample);
    addOptional(cells, map.pressure, values.pressure);
    addOptional(cells, map.volume, values.volume);
    addOptional(cells, map.sampleArea, values.sampleArea);
    return cells;
}

void writeInputs(const fs::path& workbook, const InputMap& map, const InputValues& values,
                 std::vector<CellAssignment> extra) {
    // The inputs come first and the extra cells, moved in from the by-value parameter, follow them
    // in the same vector.
    std::vector<CellAssignment> cells = inputAssignments(map, values);
    cells.insert(cells.end(), std::make_move_iterator(extra.begin()), std::make_move_iterator(extra.end()));
    writeCells(workbook, cells);
}

std::optional<double> positiveSetting(const Workbook& book, const std::optional<InputCell>& cell) {
    if (!cell)
        return std::nullopt;
    const auto value = reverb_chamber::workbookNumber(book, cell->sheet, cell->cell);
    // A cell that workbookNumber cannot read as a number, and a value of zero or below, both give
    // nullopt, so callers fall back to their defaults.
    return value && *value > 0 ? value : std::nullopt;
}

} // namespace sonavel
