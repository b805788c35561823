#include "chamber/prepare_stage.h"

#include "chamber/job_files.h"
#include "chamber/measurement_files.h"
#include "chamber/preview_processes.h"
#include "chamber/template_fill.h"
#include "core/text_rules.h"
#include "platform/dialogs.h"
#include "platform/file_set.h"
#include "platform/files.h"
#include "platform/job_lock.h"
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

// A series without one of its groups cannot be prepared: that is an error, not a normal end.
std::vector<ChamberMeasurement> scanGroup(const fs::path& series, const char* group) {
    auto measurements = loadDataFromDirectory((series / group).string());
    if (!measurements)
        throw StageError("w folderze serii " + series.string() + " nie ma folderu \"" + group +
                         "\"; wybierz folder serii pomiarów, w którym są foldery \"" + sampleGroup +
                         "\" i \"" + emptyGroup + "\"");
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

// Puts the pair's files into the set; what to say once they are in place is added to `said`.
void stagePair(FileSet& files, const PairFiles& names, const ChosenPair& pair, bool replaceWorkbook,
               std::vector<std::string>& said) {
    const fs::path workbook = files.target(names.workbook);
    if (replaceWorkbook) {
        const fs::path source = fs::absolute(fs::path(templateFolder) / names.workbook);
        std::error_code ec;
        if (!fs::is_regular_file(source, ec))
            throw StageError("brak szablonu arkusza wyników: " + source.string());
        const std::optional<TemplateFill> fill = templateFill(source, *pair.empty, *pair.sample);
        const fs::path staged = files.copy(source, names.workbook);
        if (fill) {
            try {
                writeCells(staged, fill->cells);
            } catch (const std::exception& error) {
                throw StageError("nie można zapisać arkusza wyników " + workbook.string() + ": " +
                                 error.what());
            }
            said.push_back(fill->withArea ? "Wpisano pomiary i ich wyniki do arkusza " + workbook.string()
                                          : "Wpisano pomiary do arkusza " + workbook.string() +
                                                "; po wpisaniu pola powierzchni próbki (DANE, B11) arkusz "
                                                "policzy αs, αw i DLα");
        }
    } else {
        said.push_back("Pozostawiono istniejący plik " + workbook.string() + " bez zmian");
    }
    files.copy(pair.empty->timeFilePath, names.emptyTimes);
    files.copy(pair.sample->timeFilePath, names.sampleTimes);
    files.write(names.climate, toPlatformLineEnds(climateSummary(pair)));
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
    // The series is the job folder of the later stages: while this stage chooses and writes its
    // files, no other stage may read or replace them.
    const JobLock lock(series);

    const std::vector<ChamberMeasurement> samples = scanGroup(series, sampleGroup);
    const std::vector<ChamberMeasurement> empties = scanGroup(series, emptyGroup);
    std::error_code ec;
    const bool peopleMode = fs::exists(series / peopleGroup, ec);
    std::vector<ChamberMeasurement> people;
    if (peopleMode)
        people = scanGroup(series, peopleGroup);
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

    // The workbooks, time files and climate summaries of both pairs belong together: all of them are
    // written, or (after any failure) none, and the series keeps the files it had.
    FileSet files(series);
    std::vector<std::string> said;
    stagePair(files, samplePair, sampleChoice, replaceSampleWorkbook, said);
    if (peopleMode)
        stagePair(files, peoplePair, peopleChoice, replacePeopleWorkbook, said);
    files.commit();
    for (const std::string& line : said)
        logLine(line);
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
