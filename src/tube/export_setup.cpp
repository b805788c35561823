/*
 * Reads each tube's inner diameter and microphone spacing, and the static pressure, from the tube
 * export's setup sheet, checks them against the laboratory profile's tubes, and writes them into
 * the report details. readExportSetup scans the sheet once into an ExportSetup. tubesUsed picks
 * the tube sizes the samples need, so checkExportSetup compares only those tubes.
 * exportSetupDetails creates the five detail entries with empty values, and setExportSetupDetails
 * fills the ones the export supplied. The size words "Large" and "Small" are the map keys
 * throughout.
 */
#include "tube/export_setup.h"

#include "core/text_rules.h"
#include "platform/text_decoding.h"
#include "tube/sample_loading.h"
#include "workbook/decimal_text.h"

#include <array>
#include <cmath>
#include <tuple>

namespace sonavel {
namespace {

constexpr std::string_view setupSheet = "Project Setup";
// These words are matched against lowercased export labels and against the samples' tube sizes as
// written. Their order decides which one sizeIn returns when a label names both.
constexpr std::array<const char*, 2> tubeSizes = {"Large", "Small"};
// The export and the profile both give tenths of a millimetre.
constexpr double lengthTolerance = 0.05;

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// A number stored as text is read through readDecimalNumber. Any other cell type gives nothing,
// and readExportSetup then skips the row.
std::optional<double> numberIn(const Cell& cell) {
    if (cell.type == CellType::Number)
        return cell.number;
    return cell.type == CellType::Text ? readDecimalNumber(cell.text) : std::nullopt;
}

// The size word a label names, or nothing.
const char* sizeIn(const std::string& label) {
    // The caller passes a lowercased label, so the size word is lowercased before the search. For
    // example, "tube diameter large [mm]" matches "large", and the function returns "Large", the
    // form used as a map key.
    for (const char* size : tubeSizes)
        if (contains(label, asciiLower(size)))
            return size;
    return nullptr;
}

// A millimetre or kilopascal value as the reports print it: without ".0" when it is whole.
std::string numberText(double value) {
    // For example, 29.0 prints as "29" through fixedText with no decimals, and 29.5 goes through
    // shortestNumberText.
    return value == std::round(value) ? fixedText(value, 0) : shortestNumberText(value);
}

// The Polish warning names the tube, the export file, sheet and cell, both values, and says that
// the report prints the export's value.
std::string compare(const char* what, const LabTube& tube, const SetupValue& measured,
                    const std::string& profileValue, const std::string& exportPath) {
    return "Uwaga: " + std::string(what) + " rury \"" + tube.name.polish + "\" (" + tube.size +
           ") w eksporcie rury (plik " + exportPath + ", arkusz \"" + std::string(setupSheet) +
           "\", komórka " + measured.cell + ": " + numberText(measured.value) +
           " mm) różni się od podanej w profilu laboratorium (" + profileValue +
           " mm); sprawozdanie podaje wartość z eksportu";
}

// The lookup key is the quantity joined to the size, so "spacing" + "Small" gives "spacingSmall"
// and then "rozstawMikrofonowSmall". at() throws std::out_of_range for any other size; sizeIn only
// ever yields "Large" or "Small".
const std::string& detailKey(const char* quantity, const std::string& size) {
    static const std::map<std::string, std::string> keys = {
        {"diameterLarge", "srednicaRuryLarge"},
        {"diameterSmall", "srednicaRurySmall"},
        {"spacingLarge", "rozstawMikrofonowLarge"},
        {"spacingSmall", "rozstawMikrofonowSmall"},
    };
    return keys.at(quantity + size);
}

} // namespace

ExportSetup readExportSetup(const Workbook& exportBook) {
    ExportSetup setup;
    // Without the sheet the setup stays empty, and checkExportSetup then writes only notes.
    const Sheet* sheet = exportBook.findSheet(setupSheet);
    if (sheet == nullptr)
        return setup;
    // Every row is scanned, so the labels may stand in any row and any order.
    for (std::size_t row = 0; row < sheet->rows(); ++row) {
        const Cell& label = sheet->cell(row, 0);
        if (label.type != CellType::Text)
            continue;
        const std::string text = asciiLower(label.text);
        const auto value = numberIn(sheet->cell(row, 1));
        if (!value)
            continue;
        const SetupValue found{*value, cellName(row, 1)};
        // Spacing is tested before diameter, so a label naming both counts as spacing. emplace
        // keeps the first row found for each size and ignores later rows for the same size. For
        // pressure, only the first labelled row with a number counts.
        const char* size = sizeIn(text);
        if (contains(text, "spacing") && size != nullptr)
            setup.spacing.emplace(size, found);
        else if (contains(text, "diameter") && size != nullptr)
            setup.diameter.emplace(size, found);
        else if (contains(text, "pressure") && !setup.pressure) {
            // Kilopascal unless the label says pascal, or the number can only be pascal.
            const bool pascal = (contains(text, "[pa]") || *value > 1000) && !contains(text, "kpa");
            setup.pressure = SetupValue{pascal ? *value / 1000 : *value, found.cell};
        }
    }
    return setup;
}

// A size containing "Combined" adds both tubes, and a size naming neither adds none. This matching
// is case-sensitive, unlike the label matching.
std::set<std::string> tubesUsed(const std::vector<measurement>& samples) {
    std::set<std::string> tubes;
    for (const measurement& sample : samples)
        for (const char* size : tubeSizes)
            if (contains(sample.tube_size, size) || contains(sample.tube_size, "Combined"))
                tubes.insert(size);
    return tubes;
}

SetupCheck checkExportSetup(const ExportSetup& setup, const LabProfile& profile,
                            const std::set<std::string>& tubes, const std::string& exportPath) {
    SetupCheck check;
    // Only profile tubes whose size is in `tubes` are checked, each for both quantities. A value
    // missing from the export gives a note, because the report falls back to the profile. A
    // profile value that is not a number, or one farther than lengthTolerance from the export,
    // gives a warning.
    for (const LabTube& tube : profile.tubes) {
        if (!tubes.contains(tube.size))
            continue;
        for (const auto& [what, values, profileValue] :
             {std::tuple{"średnica wewnętrzna", &setup.diameter, tube.diameter},
              std::tuple{"odległość mikrofonów", &setup.spacing, tube.spacing}}) {
            const auto found = values->find(tube.size);
            if (found == values->end())
                check.notes.push_back("Eksport rury (plik " + exportPath + ") nie podaje: " + what +
                                      " rury \"" + tube.name.polish + "\" (" + tube.size +
                                      "); sprawozdanie podaje wartość z profilu laboratorium, " +
                                      profileValue + " mm");
            else if (const auto profiled = readDecimalNumber(profileValue);
                     !profiled || std::abs(found->second.value - *profiled) > lengthTolerance)
                check.warnings.push_back(compare(what, tube, found->second, profileValue, exportPath));
        }
    }
    return check;
}

// Each entry has no sheet, row 0, column 0, a macro named like its key and an empty value.
MappingTable exportSetupDetails() {
    MappingTable table;
    for (const char* key : {"srednicaRuryLarge", "srednicaRurySmall", "rozstawMikrofonowLarge",
                            "rozstawMikrofonowSmall", "cisnienieStatyczne"})
        table.emplace(key, MappingEntry{"", 0, 0, key, ""});
    return table;
}

// Only the values the export gave are written, and the other entries keep what they held. The
// pressure is printed with one decimal through fixedText.
void setExportSetupDetails(MappingTable& details, const ExportSetup& setup) {
    for (const auto& [size, value] : setup.diameter)
        details.at(detailKey("diameter", size)).value = numberText(value.value);
    for (const auto& [size, value] : setup.spacing)
        details.at(detailKey("spacing", size)).value = numberText(value.value);
    if (setup.pressure)
        details.at("cisnienieStatyczne").value = fixedText(setup.pressure->value, 1);
}

} // namespace sonavel
