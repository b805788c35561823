#include "chamber/prepare_stage.h"

#include "chamber/job_files.h"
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
        const fs::path source = fs::absolute(fs::path(templateFolder) / files.workbook);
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

    const std::string chosen = dialogs().chooseFolder(readLastPath(lastPathFileName));
    if (chosen.empty()) {
        logLine("Nie wybrano pliku, kończę pracę");
        throw StageEnded();
    }
    writeFileAtomic(lastPathFileName, chosen);
    const fs::path series(chosen);

    const std::vector<ChamberMeasurement> samples = scanOrEnd(series / sampleGroup);
    const std::vector<ChamberMeasurement> empties = scanOrEnd(series / emptyGroup);
    std::error_code ec;
    const bool peopleMode = fs::exists(series / peopleGroup, ec);
    std::vector<ChamberMeasurement> people;
    if (peopleMode)
        people = scanOrEnd(series / peopleGroup);
    else
        logLine("Nie znaleziono folderu 'probkaLudzie' -> fotele = False");

    previews().open({sampleGroup, absorptionMatrix(empties, samples)});
    const ChosenPair sampleChoice{&askMeasurement("Numer pomiaru pustej komory: ", empties),
                                  &askMeasurement("Numer pomiaru z próbką: ", samples)};
    ChosenPair peopleChoice{};
    if (peopleMode) {
        previews().open({peopleGroup, absorptionMatrix(empties, people)});
        peopleChoice.empty = &askMeasurement("Numer pomiaru pustej komory: ", empties);
        peopleChoice.sample = &askMeasurement("Numer pomiaru z próbką i ludźmi: ", people);
    }

    // Every question comes before the first file is written, so a cancel leaves the series as it was.
    const bool replaceSampleWorkbook = mayReplace(series / samplePair.workbook);
    const bool replacePeopleWorkbook = peopleMode && mayReplace(series / peoplePair.workbook);

    writePair(series, samplePair, sampleChoice, replaceSampleWorkbook);
    if (peopleMode)
        writePair(series, peoplePair, peopleChoice, replacePeopleWorkbook);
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
