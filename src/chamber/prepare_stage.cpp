#include "chamber/prepare_stage.h"

#include "chamber/measurement_files.h"
#include "chamber/preview_processes.h"
#include "chamber/template_fill.h"
#include "core/text_rules.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/stage_end.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>

namespace sonavel::reverb_chamber {
namespace fs = std::filesystem;

namespace {

constexpr const char* lastPathFile = "lastPath.txt";

// What one chosen pair leaves in the series folder.
struct PairFiles {
    const char* templateFile; // relative to the resource folder
    const char* workbook;
    const char* emptyTimes;
    const char* sampleTimes;
    const char* climate;
};

constexpr PairFiles sampleFiles{"excel/resultsSheet.xlsm", "resultsSheet.xlsm", "pusta.txt", "probka.txt",
                                "dane.txt"};
constexpr PairFiles peopleFiles{"excel/resultsSheetLudzie.xlsm", "resultsSheetLudzie.xlsm", "pustaLudzie.txt",
                                "probkaLudzie.txt", "daneLudzie.txt"};

struct ChosenPair {
    const ChamberMeasurement* empty;
    const ChamberMeasurement* sample;
};

std::vector<ChamberMeasurement> scanOrEnd(const fs::path& group) {
    auto measurements = loadDataFromDirectory(group.string());
    if (!measurements)
        throw StageEnded();
    return std::move(*measurements);
}

const ChamberMeasurement& askMeasurement(const std::string& prompt,
                                         const std::vector<ChamberMeasurement>& measurements) {
    const int count = static_cast<int>(std::min<std::size_t>(measurements.size(), INT_MAX));
    const auto number = dialogs().askInteger("Dane", prompt, 1, count);
    if (!number) {
        logLine("Nie wybrano pomiaru, konczę pracę");
        throw StageEnded();
    }
    return measurements.at(static_cast<std::size_t>(*number - 1));
}

// The operator may have filled in the workbook already; replacing it is their decision.
bool mayReplace(const fs::path& workbook) {
    std::error_code ec;
    if (!fs::exists(workbook, ec))
        return true;
    return dialogs().askYesNo(
        "Arkusz wyników już istnieje",
        "W wybranym folderze jest już plik " + workbook.string() +
            ".\nCzy zastąpić go pustym szablonem? Wpisane w nim dane zostaną utracone.");
}

std::string climateSummary(const ChosenPair& pair) {
    return "tpusta " + shortestNumberText(pair.empty->temperature) + "\nwpusta " +
           shortestNumberText(pair.empty->humidity) + "\ntprobka " +
           shortestNumberText(pair.sample->temperature) + "\nwprobka " +
           shortestNumberText(pair.sample->humidity) + "\n";
}

void writePair(const fs::path& series, const PairFiles& files, const ChosenPair& pair, bool replaceWorkbook) {
    const fs::path workbook = series / files.workbook;
    if (replaceWorkbook) {
        const fs::path source = fs::absolute(files.templateFile);
        std::error_code ec;
        if (!fs::is_regular_file(source, ec))
            throw StageError("brak szablonu arkusza wyników: " + source.string());
        // Whatever can fail is done before the pair's first file is written.
        const std::optional<TemplateFill> fill = templateFill(source, *pair.empty, *pair.sample);
        copyFileReplacing(source, workbook);
        if (fill) {
            writeCells(workbook, fill->cells);
            logLine(
                fill->withArea
                    ? "Wpisano pomiary i ich wyniki do arkusza " + workbook.string()
                    : "Wpisano pomiary do arkusza " + workbook.string() +
                          "; po wpisaniu pola powierzchni próbki (DANE, B11) arkusz policzy αs, αw i DLα");
        }
    } else {
        logLine("Pozostawiono istniejący plik " + workbook.string() + " bez zmian");
    }
    copyFileReplacing(pair.empty->timeFilePath, series / files.emptyTimes);
    copyFileReplacing(pair.sample->timeFilePath, series / files.sampleTimes);
    writeTextAtomic(series / files.climate, climateSummary(pair));
}

void prepareSeries(const std::string& path) {
    enterResourceFolder(path);

    const std::string chosen = dialogs().chooseFolder(readLastPath(lastPathFile));
    if (chosen.empty()) {
        logLine("Nie wybrano pliku, kończę pracę");
        throw StageEnded();
    }
    writeFileAtomic(lastPathFile, chosen);
    const fs::path series(chosen);

    const std::vector<ChamberMeasurement> samples = scanOrEnd(series / "probka");
    const std::vector<ChamberMeasurement> empties = scanOrEnd(series / "pusta");
    std::error_code ec;
    const bool peopleMode = fs::exists(series / "probkaLudzie", ec);
    std::vector<ChamberMeasurement> people;
    if (peopleMode)
        people = scanOrEnd(series / "probkaLudzie");
    else
        logLine("Nie znaleziono folderu 'probkaLudzie' -> fotele = False");

    previews().open({"probka", absorptionMatrix(empties, samples)});
    const ChosenPair samplePair{&askMeasurement("Numer pomiaru pustej komory: ", empties),
                                &askMeasurement("Numer pomiaru z próbką: ", samples)};
    ChosenPair peoplePair{};
    if (peopleMode) {
        previews().open({"probkaLudzie", absorptionMatrix(empties, people)});
        peoplePair.empty = &askMeasurement("Numer pomiaru pustej komory: ", empties);
        peoplePair.sample = &askMeasurement("Numer pomiaru z próbką i ludźmi: ", people);
    }

    // Every question comes before the first file is written, so a cancel leaves the series as it was.
    const bool replaceSampleWorkbook = mayReplace(series / sampleFiles.workbook);
    const bool replacePeopleWorkbook = peopleMode && mayReplace(series / peopleFiles.workbook);

    writePair(series, sampleFiles, samplePair, replaceSampleWorkbook);
    if (peopleMode)
        writePair(series, peopleFiles, peoplePair, replacePeopleWorkbook);
    logLine("Koniec");
}

} // namespace

void main(const std::string& path) {
    try {
        prepareSeries(path);
    } catch (const StageEnded&) {
        previews().waitUntilClosed();
        throw;
    }
    previews().waitUntilClosed();
}

} // namespace sonavel::reverb_chamber
