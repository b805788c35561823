/*
 * Produces the comparison-sheet PDF from rows of the results database. comparisonSheetData turns
 * the rows into TeX definitions (language, flags, axis range, headers, colours, and five macro
 * lines per row). writeComparisonSheet writes these, the lab profile and the band list into a
 * temporary work folder, runs lualatex there once or twice, and checks that the PDF is complete.
 * It then copies the PDF over the requested path. On failure the engine's log is kept beside the
 * requested PDF and the existing PDF is left untouched; on success any earlier failure log is
 * removed.
 */
#include "results/comparison_sheet.h"

#include "acoustics/decimal_rounding.h"
#include "acoustics/weighted_absorption.h"
#include "core/document_names.h"
#include "core/lab_profile_tex.h"
#include "core/text_rules.h"
#include "platform/application_folder.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "results/curve_colours.h"
#include "results/dates.h"
#include "results/result_texts.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sonavel::results {
namespace fs = std::filesystem;

namespace {

// sheetJob sets the engine's output names, comparisonSheet.pdf, .aux and .log, in the work folder.
constexpr const char* sheetDocument = "comparisonSheet.tex";
constexpr const char* sheetJob = "comparisonSheet";
constexpr const char* sheetDataFile = "sheetData.tex";
constexpr const char* sheetBandsFile = "sheetBands.dat";

// A folder of the engine's own, removed with everything in it when the sheet is done or has failed.
class WorkFolder {
public:
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so the pattern string
    // becomes the folder's path.
    WorkFolder() {
        std::string pattern = (fs::temp_directory_path() / "sonavel-arkusz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw FileError("nie można utworzyć folderu tymczasowego arkusza porównawczego: " +
                            std::string(std::strerror(errno)));
        path_ = pattern;
    }
    // Errors are ignored because a destructor that runs during unwinding must not throw.
    ~WorkFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // Not copyable, so only one object ever removes the folder.
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Fixed notation with one decimal: 1.3000000000000003 gives "1.3", and -0.1 gives "-0.1".
std::string oneDecimal(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1).ptr;
    return std::string(buffer, end);
}

// noValue goes through unescaped; any other text is escaped by texLiteral.
std::string literal(const std::string& text) {
    return text == noValue ? text : texLiteral(text);
}

// A missing value is written as "nan", e.g. "(125,nan)", so the point stays in the list;
// octaveCoordinates instead leaves missing octaves out.
std::string coordinate(int frequency, const std::optional<StoredDecimal>& value) {
    return "(" + std::to_string(frequency) + "," + (value ? value->text : "nan") + ")";
}

std::string thirdOctaveCoordinates(const ResultRow& row) {
    std::string coordinates;
    for (std::size_t band = 0; band < acoustics::bandCount; ++band)
        coordinates += coordinate(acoustics::nominalFrequencies[band], row.bands[band]) + " ";
    return coordinates;
}

std::string octaveCoordinates(const ResultRow& row) {
    std::string coordinates;
    for (std::size_t octave = 0; octave < acoustics::octaveCount; ++octave)
        if (row.octaves[octave])
            coordinates += coordinate(acoustics::octaveFrequencies[octave], row.octaves[octave]) + " ";
    return coordinates;
}

// The reference curve that αw was read from, over the rated octaves 250 Hz to 4000 Hz.
std::string referenceCoordinates(const ResultRow& row) {
    if (row.kind != ResultKind::Chamber || !row.alphaW)
        return {};
    const acoustics::RatedOctaves curve =
        acoustics::shiftedReferenceCurve(acoustics::Hundredths::nearest(row.alphaW->value));
    // The rated octaves are the last ratedOctaveCount entries of octaveFrequencies, so the curve's
    // point i pairs with octave firstRated + i.
    const std::size_t firstRated = acoustics::octaveCount - acoustics::ratedOctaveCount;
    std::string coordinates;
    for (std::size_t i = 0; i < curve.size(); ++i)
        coordinates += "(" + std::to_string(acoustics::octaveFrequencies[firstRated + i]) + "," +
                       acoustics::numberText(curve[i].value()) + ") ";
    return coordinates;
}

std::string group(const std::string& text) {
    return "{" + text + "}";
}

std::string valueCells(const std::vector<std::optional<StoredDecimal>>& values, bool english) {
    std::string cells;
    for (const auto& value : values)
        cells += (cells.empty() ? "" : " & ") + printedDecimal(value, english);
    return cells;
}

std::string colourDefinitions(std::size_t count) {
    std::string definitions;
    for (std::size_t i = 0; i < count; ++i) {
        char hex[8];
        // Colours cycle: with a palette of n colours, row n + 1 reuses the first. The names are
        // 1-based, matching the row numbers in resultLines.
        std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(curveColours[i % curveColours.size()]));
        definitions += "\\definecolor{sheetColour" + std::to_string(i + 1) + "}{HTML}{" + hex + "}\n";
    }
    return definitions;
}

template <typename Frequencies> std::string header(const Frequencies& frequencies) {
    std::string text;
    // Each frequency is prefixed with " & ", so the header follows a first column that the
    // template supplies.
    for (const int frequency : frequencies)
        text += " & " + std::to_string(frequency);
    return text;
}

// Five macro lines per row, all keyed by the same 1-based number. The date is ISO for English and
// dotted otherwise, and noValue when it is unknown.
std::string resultLines(const ResultRow& row, std::size_t number, const SheetOptions& options) {
    const std::string n = group(std::to_string(number));
    const bool en = options.english;
    std::string date = noValue;
    if (row.measured)
        date = en ? isoDate(*row.measured) : dottedDate(*row.measured);
    std::string lines = "\\sheetResult" + n + group(literal(row.material)) +
                        group(literal(textOrNone(row.producer))) + group(literal(textOrNone(row.client))) +
                        group(methodText(row, en)) + group(date) + group(std::to_string(row.measurementId)) +
                        group(literal(sampleSizeText(row, en))) + "\n";
    lines += "\\sheetRating" + n + group(literal(alphaWText(row, en))) +
             group(literal(textOrNone(row.absorptionClass))) + group(printedDecimal(row.dlAlpha, en)) +
             group(literal(textOrNone(row.dlAlphaCategory))) + "\n";
    lines += "\\sheetCurve" + n + group(thirdOctaveCoordinates(row)) + group(octaveCoordinates(row)) +
             group(referenceCoordinates(row)) + "\n";
    lines += "\\sheetBandRow" + n + group(valueCells({row.bands.begin(), row.bands.end()}, en)) + "\n";
    lines += "\\sheetOctaveRow" + n + group(valueCells({row.octaves.begin(), row.octaves.end()}, en)) + "\n";
    return lines;
}

// A file of the engine's job in the work folder: ".pdf", ".aux", ".log".
fs::path jobFile(const fs::path& work, const char* extension) {
    return (work / sheetJob).replace_extension(extension);
}

std::string bandList() {
    std::string list;
    for (const int frequency : acoustics::nominalFrequencies)
        list += std::to_string(frequency) + "\n";
    return list;
}

// The pages of the finished run as the engine recorded them for the next one; 0 when unknown.
int recordedPages(const fs::path& aux) {
    // Takes the last occurrence of the mark in the .aux file, and from_chars reads its leading
    // digits: "...{3}" gives 3. A missing file, a missing mark or no digits leaves 0.
    const auto text = tryReadFile(aux);
    constexpr std::string_view mark = "\\gdef \\@abspage@last{";
    const std::size_t at = text ? text->rfind(mark) : std::string::npos;
    int pages = 0;
    if (at != std::string::npos) {
        const char* begin = text->data() + at + mark.size();
        std::from_chars(begin, text->data() + text->size(), pages);
    }
    return pages;
}

[[noreturn]] void engineFailed(const EngineOutcome& outcome, const fs::path& work, const fs::path& pdf) {
    // The log is kept beside the requested PDF, under its stem plus failedLogSuffix.
    const fs::path kept = pdf.parent_path() / (pdf.stem().string() + std::string(failedLogSuffix));
    std::string reason = outcome.firstError.empty() ? "program lualatex zakończył się kodem wyjścia " +
                                                          std::to_string(outcome.exitCode)
                                                    : outcome.firstError;
    // Trailing periods are stripped so that the message can go on with " (…)" and "; plik …".
    while (!reason.empty() && reason.back() == '.')
        reason.pop_back();
    std::string message = "nie udało się złożyć arkusza porównawczego " + pdf.string() + ": " + reason;
    if (const auto log = tryReadFile(jobFile(work, ".log"))) {
        try {
            writeFileAtomic(kept, *log);
            message += " (dziennik programu lualatex: " + kept.string() + ")";
        } catch (const FileError&) {
            // The message says what failed; a log that cannot be kept changes nothing of that.
        }
    }
    throw SheetError(message + "; plik " + pdf.filename().string() + " pozostał bez zmian.");
}

} // namespace

// The sheet always carries the lab header, so a missing profile file stops it. The profile's
// warnings are appended to the caller's list.
LabProfile sheetLabProfile(std::vector<std::string>& warnings) {
    const LabProfileLocation location = labProfileLocation();
    std::error_code ec;
    if (!fs::is_regular_file(location.folder / labProfileFileName, ec))
        throw LabProfileError(
            "arkusz porównawczy nosi nagłówek laboratorium, a nie ma profilu laboratorium: brak "
            "pliku " +
            (location.folder / labProfileFileName).string() + " (" + location.source +
            "). Utwórz go poleceniem sonavel --create-lab-profile.");
    LabProfile profile = readLabProfile(location.folder);
    for (std::string& warning : labProfileWarnings(profile))
        warnings.push_back(std::move(warning));
    return profile;
}

std::pair<double, double> absorptionAxisRange(const std::vector<ResultRow>& rows) {
    double low = 0.0;
    double high = 1.0;
    for (const ResultRow& row : rows)
        for (const auto& value : row.bands)
            if (value) {
                low = std::min(low, std::floor(value->value * 10) / 10);
                high = std::max(high, std::ceil(value->value * 10) / 10);
            }
    return {low, high + 0.1};
}

fs::path comparisonSheetTexFolder() {
    return applicationFolder() / "reports" / "comparisonSheet" / "latex";
}

std::string comparisonSheetData(const std::vector<ResultRow>& rows, const SheetOptions& options) {
    const auto [low, high] = absorptionAxisRange(rows);
    std::string data = "% The results of a comparison sheet, written by Sonavel from the results database.\n";
    data += "\\def\\sheetLanguage{" + std::string(options.english ? "english" : "polish") + "}\n";
    // Flags are written as "1" for true and an empty definition for false.
    data += "\\def\\sheetReferenceCurves{" + std::string(options.referenceCurves ? "1" : "") + "}\n";
    const auto isTube = [](const ResultRow& row) { return row.kind == ResultKind::Tube; };
    // True only when the rows mix tube and other results; all tube, none tube, or no rows give
    // false.
    const bool bothMethods =
        std::any_of(rows.begin(), rows.end(), isTube) && !std::all_of(rows.begin(), rows.end(), isTube);
    data += "\\def\\sheetBothMethods{" + std::string(bothMethods ? "1" : "") + "}\n";
    data +=
        "\\def\\sheetAxisBottom{" + oneDecimal(low) + "}\n\\def\\sheetAxisTop{" + oneDecimal(high) + "}\n";
    data += "\\def\\sheetBandHeader{" + header(acoustics::nominalFrequencies) + "}\n";
    data += "\\def\\sheetOctaveHeader{" + header(acoustics::octaveFrequencies) + "}\n";
    data += colourDefinitions(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        data += resultLines(rows[i], i + 1, options);
    return data;
}

void writeComparisonSheet(const std::vector<ResultRow>& rows, const LabProfile& profile,
                          const SheetOptions& options, const fs::path& requested, const fs::path& texFolder) {
    // Made absolute at once, so the path does not depend on any later change of working folder.
    const fs::path pdf = fs::absolute(requested);
    if (rows.empty() || rows.size() > sheetCapacity)
        throw SheetError("arkusz porównawczy zestawia od 1 do " + std::to_string(sheetCapacity) +
                         " wyników, a wybrano " + std::to_string(rows.size()));
    std::error_code ec;
    // The template is checked before a work folder is made or the engine is run.
    if (!fs::is_regular_file(texFolder / sheetDocument, ec))
        throw SheetError("brak szablonu arkusza porównawczego " + (texFolder / sheetDocument).string() +
                         ": zainstaluj program ponownie");
    // The work folder lives until this function returns or throws; its destructor removes it
    // either way.
    const WorkFolder work;
    writeLabProfileTex(profile, work.path(), issueDateToday());
    writeTextAtomic(work.path() / sheetDataFile, comparisonSheetData(rows, options));
    writeTextAtomic(work.path() / sheetBandsFile, bandList());
    EngineLog log(work.path() / "engine.txt");
    const EngineJob job{texFolder, sheetDocument, work.path(), sheetJob};
    // The footer of the first run counts one page; a longer sheet takes a second run, which reads the
    // page count the first one recorded.
    for (int run = 0; run < 2; ++run) {
        const EngineOutcome outcome = runEngine(job, log);
        if (outcome.failed())
            engineFailed(outcome, work.path(), pdf);
        // A page count of 0 (unknown) also stops after the first run.
        if (recordedPages(jobFile(work.path(), ".aux")) <= 1)
            break;
    }
    const fs::path made = jobFile(work.path(), ".pdf");
    // Checked before copying, so an incomplete PDF never replaces the one at the requested path.
    if (!isCompletePdf(made))
        throw SheetError("program lualatex nie utworzył całego arkusza porównawczego " + pdf.string() +
                         "; plik " + pdf.filename().string() + " pozostał bez zmian.");
    copyFileReplacing(made, pdf);
    // Removes a log kept by an earlier failed attempt; an error here is ignored.
    fs::remove(pdf.parent_path() / (pdf.stem().string() + std::string(failedLogSuffix)), ec);
}

} // namespace sonavel::results
