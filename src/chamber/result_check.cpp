/*
 * Recomputes a chamber job's results from the measurement files stored beside the results workbook
 * and compares them, cell by cell, with the workbook's values. checkChamberJob drives a JobCheck,
 * which first confirms a pair's three files exist. It then loads them, reads the sample area and
 * the chamber settings, computes the results and compares the cells that expectedResultCells
 * lists, filtered by the report flags. The people pair is checked only after the main pair passed
 * its file check. Problems with the job's files become skipped lines, not exceptions.
 * check_results_against_measurements adds the volume comparison and turns the outcome into console
 * lines and an optional message box.
 */
#include "chamber/result_check.h"

#include "acoustics/chamber_results.h"
#include "chamber/job_files.h"
#include "chamber/mapping_tables.h"
#include "chamber/measurement_files.h"
#include "chamber/result_cells.h"
#include "chamber/result_tables.h"
#include "chamber/template_inputs.h"
#include "core/text_rules.h"
#include "platform/dialogs.h"
#include "platform/log.h"
#include "workbook/xlsx_values.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <system_error>

namespace sonavel::reverb_chamber {
namespace {

namespace ac = acoustics;
namespace fs = std::filesystem;

constexpr double volumeTolerance = 0.05; // m³: the profile and the sheet both give tenths

// A pair's files and how the lines of a skipped check name it.
struct CheckedPair {
    // A reference member, so the PairFiles must outlive the CheckedPair; both instances below bind
    // namespace-scope pairs.
    const PairFiles& files;
    const char* what;
};

constexpr CheckedPair mainPair{samplePair, "Sprawdzenie wyników"};
constexpr CheckedPair peopleCheck{peoplePair, "Sprawdzenie wyników z ludźmi"};

// At most this many disagreements are listed in the message box; the rest are only counted there.
constexpr std::size_t shownInBox = 25;

// The people workbook gives the report only band tables, so with people set the climate, rating,
// weighting table and DLα cells are dropped. Band tables are wanted when either card kind is on.
bool wanted(ResultGroup group, const CheckScope& scope, bool people) {
    switch (group) {
    case ResultGroup::BandTable:
        return scope.alpha || scope.area;
    case ResultGroup::AlphaBands:
        return scope.alpha;
    case ResultGroup::AreaBands:
        return scope.area;
    case ResultGroup::AlphaWTable:
        return scope.alpha && !people;
    case ResultGroup::Climate:
    case ResultGroup::Rating:
        return !people;
    case ResultGroup::Dla:
        return scope.dla && !people;
    }
    return false;
}

// A key counts as set when it is present with any non-empty value, whatever that text is.
bool flag(const MappingTable& table, const char* key) {
    const auto entry = table.find(key);
    return entry != table.end() && !entry->second.value.empty();
}

// Joins names with ", " and " i " before the last one: {a, b, c} gives "a, b i c", one name stands
// alone and none gives an empty text.
std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " i " : ", ") + names[i];
    return text;
}

ac::RoomMeasurement room(const ac::PerBand<double>& times, double temperature, double humidity,
                         double pressure) {
    return {times, {temperature, humidity, pressure}};
}

// The static pressure and chamber volume the workbook's formulas use: its cells named by the
// template's input map, the standard pressure and the laboratory's chamber without them.
struct ChamberSettings {
    double pressure = ac::referencePressure;
    double volume = ac::chamberVolume;
};

// Without a map file the defaults stand. With a map, each setting is replaced only when
// positiveSetting yields a value. An InputMapError keeps the defaults, while any other exception
// reaches the caller's catch.
ChamberSettings settingsOf(const Workbook& book, const fs::path& mapPath) {
    ChamberSettings settings;
    try {
        std::error_code ec;
        if (!fs::exists(mapPath, ec))
            return settings;
        const InputMap map = loadInputMap(mapPath);
        settings.pressure = positiveSetting(book, map.pressure).value_or(settings.pressure);
        settings.volume = positiveSetting(book, map.volume).value_or(settings.volume);
    } catch (const InputMapError&) {
        // A broken map is stage 1's error to report; the check assumes the laboratory's defaults.
    }
    return settings;
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// A number in a line about a disagreement: as the report prints it for a result, with the message's
// decimals for an input.
std::string shownNumber(double value, const ExpectedCell& expected) {
    // Printed cells use the report's form, so a message shows the two texts that were compared.
    return expected.agreement == Agreement::Printed ? reportText(value, expected.decimals)
                                                    : printfFixed(value, expected.decimals);
}

// Compares one cell; the texts of both values when they disagree.
std::optional<std::pair<std::string, std::string>> disagreement(const Sheet& sheet,
                                                                const ExpectedCell& expected) {
    const auto place = parseCellReference(expected.cell);
    const Cell& cell = sheet.cell(place->row, place->col);
    // Date and Boolean cells also carry their value in number, so they are compared as numbers.
    const bool numeric =
        cell.type == CellType::Number || cell.type == CellType::Date || cell.type == CellType::Boolean;
    std::string found;
    switch (cell.type) {
    case CellType::Number:
    case CellType::Date:
    case CellType::Boolean:
        // For a text expectation a number is shown quoted in shortest form, matching how it is
        // compared below.
        found = expected.agreement == Agreement::Text ? quoted(shortestNumberText(cell.number))
                                                      : shownNumber(cell.number, expected);
        break;
    case CellType::Text:
        found = quoted(cell.text);
        break;
    case CellType::Empty:
        found = expected.agreement == Agreement::Text ? quoted("") : "pusta komórka";
        break;
    case CellType::Error:
        // An error cell shows the error text derived from the code stored in its number, and
        // compares by that text.
        found = errorTextOfCode(static_cast<int>(cell.number));
        break;
    }

    if (expected.agreement == Agreement::Text) {
        const std::string& want = std::get<std::string>(expected.value);
        const std::string have = cell.type == CellType::Text    ? cell.text
                                 : cell.type == CellType::Empty ? std::string()
                                 : numeric                      ? shortestNumberText(cell.number)
                                                                : found;
        if (have == want)
            return std::nullopt;
        return std::pair{found, quoted(want)};
    }

    const double want = std::get<double>(expected.value);
    const std::string wantText = shownNumber(want, expected);
    // A text cell never matches a numeric expectation, even a decimal text, because text is not
    // parsed here as workbookNumber does.
    if (!numeric || !std::isfinite(cell.number))
        return std::pair{found, wantText};
    // Apart only by the binary noise of the numbers themselves (LibreOffice and the library agree to
    // about 1e-14): a value at a rounding boundary must not count as a disagreement.
    const double difference = std::fabs(cell.number - want);
    // The noise is relative with an absolute floor: for want 0.5 it is 1e-9, and for want 2000 it
    // is 2e-6.
    const double noise = 1e-9 * std::max(1.0, std::fabs(want));
    // A Printed cell agrees when the texts match or the values differ only by noise; for example,
    // 0.12499999999 against 0.125 prints "0.12" against "0.13" yet agrees. A Within cell gets its
    // tolerance plus the noise.
    const bool agrees = expected.agreement == Agreement::Printed ? found == wantText || difference <= noise
                                                                 : difference <= expected.tolerance + noise;
    if (agrees)
        return std::nullopt;
    return std::pair{found, wantText};
}

class JobCheck {
public:
    JobCheck(const fs::path& folder, const CheckScope& scope, const fs::path& templateFolder)
        : folder_(folder), scope_(scope), templateFolder_(templateFolder) {}

    // False when a measurement file of the pair is missing (the check of the pair is skipped).
    bool filesPresent(const CheckedPair& pair) {
        std::vector<std::string> missing;
        // Only the three measurement files are required; the workbook itself is already open.
        for (const char* name : {pair.files.emptyTimes, pair.files.sampleTimes, pair.files.climate}) {
            std::error_code ec;
            if (!fs::is_regular_file(folder_ / name, ec))
                missing.push_back(name);
        }
        if (missing.empty())
            return true;
        outcome_.skipped.push_back(std::string(pair.what) + " pominięto: w folderze " + folder_.string() +
                                   (missing.size() == 1 ? " brak pliku " : " brak plików ") +
                                   listed(missing) + " (zapisuje je etap 1)");
        return false;
    }

    // The order is files, sample area, settings, rooms, results, comparison. Any std::exception on
    // the way becomes one skipped line for the pair, so the check does not throw for bad files.
    void check(const CheckedPair& pair, const fs::path& workbookPath, const Workbook& book, bool people) {
        try {
            const auto emptyTimes = loadMeasurementData((folder_ / pair.files.emptyTimes).string());
            const auto sampleTimes = loadMeasurementData((folder_ / pair.files.sampleTimes).string());
            const ClimateSummary climate = loadClimateSummary((folder_ / pair.files.climate).string());
            const auto area = workbookNumber(book, chamberSheetDane, "B11");
            // A missing, non-numeric, zero or negative area skips the pair before computing,
            // because the needsArea cells would be meaningless.
            if (!area || *area <= 0) {
                skip(pair, "pole powierzchni próbki (arkusz \"DANE\", komórka B11) w pliku " +
                               workbookPath.filename().string() + " nie jest liczbą dodatnią");
                return;
            }
            const ChamberSettings settings =
                settingsOf(book, inputMapPathFor(templateFolder_ / pair.files.workbook));
            const ac::RoomMeasurement empty =
                room(emptyTimes, climate.emptyTemperature, climate.emptyHumidity, settings.pressure);
            const ac::RoomMeasurement withSample =
                room(sampleTimes, climate.sampleTemperature, climate.sampleHumidity, settings.pressure);
            const ac::ChamberResults results = ac::computeChamberResults(
                empty, withSample, {settings.volume, *area, workbookDlaScale(book)});
            compare(workbookPath, book, expectedResultCells(empty, withSample, results), people);
        } catch (const std::exception& error) {
            skip(pair, error.what());
        }
    }

    // Rvalue-qualified: the outcome is moved out, so it is taken once, through std::move(job),
    // when checking ends.
    CheckOutcome outcome() && { return std::move(outcome_); }

private:
    void skip(const CheckedPair& pair, const std::string& reason) {
        outcome_.skipped.push_back(std::string(pair.what) + " pominięto: " + reason);
    }

    void compare(const fs::path& workbookPath, const Workbook& book, const std::vector<ExpectedCell>& cells,
                 bool people) {
        for (const ExpectedCell& expected : cells) {
            // Hidden and unwanted cells are neither compared nor counted.
            if (!expected.shown || !wanted(expected.group, scope_, people))
                continue;
            const Sheet* sheet = book.findSheet(expected.sheet);
            ++outcome_.compared;
            std::optional<std::pair<std::string, std::string>> found;
            // A missing sheet counts as a compared cell that disagrees, with "-" in place of the
            // recomputed value.
            if (sheet == nullptr)
                found = std::pair{std::string("brak arkusza"), std::string("-")};
            else
                found = disagreement(*sheet, expected);
            if (found)
                outcome_.disagreements.push_back({workbookPath.filename().string(), expected.sheet,
                                                  expected.cell, expected.quantity, found->first,
                                                  found->second});
        }
    }

    fs::path folder_;
    CheckScope scope_;
    fs::path templateFolder_;
    CheckOutcome outcome_;
};

std::string disagreementText(const Disagreement& d) {
    return d.file + ", arkusz \"" + d.sheet + "\", komórka " + d.cell + " (" + d.quantity + "): w arkuszu " +
           d.workbookValue + ", z plików pomiarowych " + d.recomputedValue;
}

std::string summaryLine(const CheckOutcome& outcome) {
    if (outcome.disagreements.empty())
        return "Sprawdzenie wyników: wszystkie sprawdzone komórki (" + std::to_string(outcome.compared) +
               ") zgadzają się z obliczeniem z plików pomiarowych";
    return "Uwaga: sprawdzenie wyników: " + std::to_string(outcome.disagreements.size()) + " z " +
           std::to_string(outcome.compared) +
           " sprawdzonych komórek nie zgadza się z obliczeniem z plików pomiarowych; raport zostanie "
           "złożony, "
           "sprawdź arkusz, zanim go wyślesz";
}

} // namespace

// The alpha and area scopes are each on when either language's report flag is set.
CheckScope checkScopeOf(const MappingTable& reportConfig) {
    return {flag(reportConfig, "raportAlphaPL") || flag(reportConfig, "raportAlphaEN"),
            flag(reportConfig, "raportAPL") || flag(reportConfig, "raportAEN"),
            flag(reportConfig, "raportDLa"), flag(reportConfig, "fotele")};
}

CheckOutcome checkChamberJob(const fs::path& workbookPath, const Workbook& book, const CheckScope& scope,
                             const fs::path& templateFolder) {
    // A bare file name has no parent, so the job folder becomes the current directory.
    const fs::path folder = workbookPath.has_parent_path() ? workbookPath.parent_path() : fs::path(".");
    JobCheck job(folder, scope, templateFolder);
    // When the main pair's files are missing, the people pair is not checked at all.
    if (!job.filesPresent(mainPair))
        return std::move(job).outcome();
    job.check(mainPair, workbookPath, book, false);
    // The people workbook gives the report only its band tables.
    if (scope.people && (scope.alpha || scope.area) && job.filesPresent(peopleCheck)) {
        const fs::path peoplePath = folder / peoplePair.workbook;
        std::optional<Workbook> people;
        try {
            // If the people workbook cannot be opened, the main pair's outcome is returned with
            // one added skipped line.
            people = openWorkbook(peoplePath);
        } catch (const std::exception& error) {
            CheckOutcome partial = std::move(job).outcome();
            partial.skipped.push_back(std::string(peopleCheck.what) + " pominięto: " + error.what());
            return partial;
        }
        job.check(peopleCheck, peoplePath, *people, true);
    }
    return std::move(job).outcome();
}

std::optional<std::string> volumeMismatch(const fs::path& workbookPath, const Workbook& book,
                                          const fs::path& templateFolder, double reportedVolume) {
    // The volume cell is looked up in the map of the sample pair's template, whichever workbook is
    // checked.
    const fs::path mapPath = inputMapPathFor(templateFolder / samplePair.workbook);
    std::error_code ec;
    if (!fs::exists(mapPath, ec))
        return std::nullopt;
    std::optional<InputCell> cell;
    try {
        cell = loadInputMap(mapPath).volume;
    } catch (const InputMapError&) {
        return std::nullopt; // stage 1's error to report
    }
    if (!cell)
        return std::nullopt;
    // A workbook made from a form without the computing sheet holds no volume: nothing to compare.
    const auto used = workbookNumber(book, cell->sheet, cell->cell);
    // Within the tolerance, or with no readable volume in the named cell, nothing is reported.
    if (!used || std::abs(*used - reportedVolume) <= volumeTolerance)
        return std::nullopt;
    return "Uwaga: objętość komory w raporcie (profil laboratorium: " + printfFixed(reportedVolume, 1) +
           " m³) nie zgadza się z objętością, z którą liczy arkusz " + workbookPath.filename().string() +
           " (arkusz \"" + cell->sheet + "\", komórka " + cell->cell + ": " + printfFixed(*used, 1) + " m³)";
}

std::vector<std::string> checkLines(const CheckOutcome& outcome) {
    std::vector<std::string> lines;
    // Disagreements come first, then skipped checks; the summary is added only when at least one
    // cell was compared.
    for (const Disagreement& d : outcome.disagreements)
        lines.push_back("Uwaga: niezgodny wynik: " + disagreementText(d));
    lines.insert(lines.end(), outcome.skipped.begin(), outcome.skipped.end());
    if (outcome.compared > 0)
        lines.push_back(summaryLine(outcome));
    return lines;
}

std::string disagreementSummary(const CheckOutcome& outcome) {
    std::string text =
        std::to_string(outcome.disagreements.size()) + " z " + std::to_string(outcome.compared) +
        " sprawdzonych liczb arkusza wyników nie zgadza się z obliczeniem z plików pomiarowych (" +
        samplePair.emptyTimes + ", " + samplePair.sampleTimes + ", " + samplePair.climate +
        "). Raport zostanie złożony; sprawdź arkusz, zanim go wyślesz.\n";
    // Lists the first shownInBox disagreements; 30 of them show 25 and add a line counting the
    // other 5.
    const std::size_t shown = std::min(outcome.disagreements.size(), shownInBox);
    for (std::size_t i = 0; i < shown; ++i)
        text += "\n" + disagreementText(outcome.disagreements[i]);
    if (outcome.disagreements.size() > shown)
        text += "\n… i " + std::to_string(outcome.disagreements.size() - shown) + " innych (na konsoli)";
    return text;
}

} // namespace sonavel::reverb_chamber

namespace sonavel {

void check_results_against_measurements(const std::string& workbookPath, const Workbook& book,
                                        const MappingTable& reportConfig,
                                        std::optional<double> reportedVolume) {
    // Stage 2 runs in the kind's resource folder, whose excel/ holds the templates and their maps.
    const std::filesystem::path templates = reverb_chamber::templateFolder;
    // The volume is compared only when the caller passes the volume the report prints.
    const std::optional<std::string> volume =
        reportedVolume ? reverb_chamber::volumeMismatch(workbookPath, book, templates, *reportedVolume)
                       : std::nullopt;
    if (volume)
        logLine(*volume);
    const reverb_chamber::CheckOutcome outcome = reverb_chamber::checkChamberJob(
        workbookPath, book, reverb_chamber::checkScopeOf(reportConfig), templates);
    for (const std::string& line : reverb_chamber::checkLines(outcome))
        logLine(line);
    // The box text drops the volume line's first word, the "Uwaga:" prefix, by cutting at its
    // first space.
    std::string summary = volume ? volume->substr(volume->find(' ') + 1) : std::string();
    if (!outcome.disagreements.empty())
        summary += (summary.empty() ? "" : "\n\n") + reverb_chamber::disagreementSummary(outcome);
    // A box appears only for a volume mismatch or disagreements; skipped checks reach the console
    // alone.
    if (!summary.empty())
        dialogs().showWarning("Sprawdzenie wyników", summary);
}

} // namespace sonavel
