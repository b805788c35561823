/*
 * Loads the text files of a reverberation chamber series and turns an empty and a sample
 * measurement into per-band absorption areas. loadDataFromDirectory walks a group folder's
 * subfolders, and for each one loadMeasurementFolder picks a time file and a climate file.
 * loadMeteoData averages every climate reading, and loadMeasurementData takes the band values of
 * the Average line. A missing folder or file gives log lines and no result; unreadable or
 * malformed content throws StageError naming the file and, where known, the line.
 */
#include "chamber/measurement_files.h"

#include "acoustics/chamber_results.h"
#include "acoustics/reverberation_room.h"
#include "chamber/instrument_patterns.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/stage_end.h"
#include "platform/text_decoding.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <tuple>

namespace sonavel::reverb_chamber {
namespace fs = std::filesystem;

namespace {

std::string bandLabel(std::size_t band) {
    return std::to_string(acoustics::nominalFrequencies[band]);
}

std::string valueCount(std::size_t count) {
    // Only a count of exactly 1 takes the singular: 1 gives "1 wartość", while 0 and 17 give "0
    // wartości" and "17 wartości".
    return std::to_string(count) + (count == 1 ? " wartość" : " wartości");
}

std::string readFile(const std::string& filePath) {
    try {
        return readInstrumentText(filePath);
    } catch (const FileError& error) {
        // Rethrown with the same text, so an unreadable file ends the stage the same way malformed
        // content does.
        throw StageError(error.what());
    }
}

double meanOf(const std::vector<Capture>& values, const std::string& filePath, std::string_view what) {
    double sum = 0;
    for (const Capture& value : values) {
        const auto number = parseDecimal(value.text);
        if (!number)
            throw StageError("plik z danymi meteo " + filePath + ", wiersz " + std::to_string(value.line) +
                             ": " + std::string(what) + " \"" + value.text + "\" nie jest liczbą");
        sum += *number;
    }
    // Callers reject an empty list first, since otherwise this would be 0 divided by 0. Example:
    // "21.5" and "22.5" sum to 44, and 44 / 2 gives 22.
    return sum / static_cast<double>(values.size());
}

// The names of a folder's entries in the order the system lists them.
std::vector<std::string> listNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code form stops the loop at the first failure instead of throwing mid-iteration;
    // the failure becomes a StageError naming the folder.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    if (ec)
        throw StageError("nie można odczytać zawartości folderu " + folder.string() + ": " + ec.message());
    return names;
}

std::vector<std::string> textFileNames(const fs::path& folder) {
    std::vector<std::string> kept;
    for (std::string& name : listNames(folder))
        if (name.ends_with(".txt"))
            kept.push_back(std::move(name));
    return kept;
}

std::string joined(const std::string& folder, const std::string& name) {
    return (fs::path(folder) / name).string();
}

// One measurement folder; nothing, after its log lines, when a file is missing.
std::optional<ChamberMeasurement> loadMeasurementFolder(const std::string& folder) {
    const std::vector<std::string> names = textFileNames(folder);
    // The first listed .txt whose name contains "Untitled" anywhere; the system's listing order
    // decides between two such files.
    const auto timeFile = std::find_if(names.begin(), names.end(), [](const std::string& name) {
        return name.find("Untitled") != std::string::npos;
    });
    if (timeFile == names.end()) {
        logLine("Nie znaleziono pliku z czasami pogłosu w folderze:\n" + folder +
                "\nNazwa pliku musi zaczynać się od Untitled");
        logLine("Kończę pracę");
        return std::nullopt;
    }
    const auto climateFile = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
        // The first name that does not contain the whole time-file name, so the time file itself
        // is never taken. With "Untitled.txt" and "meteo.txt", meteo.txt is chosen.
        return name.find(*timeFile) == std::string::npos;
    });
    if (climateFile == names.end()) {
        logLine("Nie znaleziono pliku z danymi meteo w folderze: \n" + folder);
        logLine("Kończę pracę");
        return std::nullopt;
    }
    ChamberMeasurement measurement;
    std::tie(measurement.temperature, measurement.humidity) = loadMeteoData(joined(folder, *climateFile));
    measurement.timeFilePath = joined(folder, *timeFile);
    measurement.reverbTimes = loadMeasurementData(measurement.timeFilePath);
    return measurement;
}

} // namespace

std::pair<double, double> loadMeteoData(const std::string& filePath) {
    const std::string text = readFile(filePath);
    const std::vector<Capture> temperatures = temperatureCaptures(text);
    // Both quantities are checked before either mean is taken, which also keeps meanOf from
    // getting an empty list.
    if (temperatures.empty())
        throw StageError("w pliku z danymi meteo " + filePath +
                         " nie ma temperatury (wiersza \"Temperatura: … st. C\")");
    const std::vector<Capture> humidities = humidityCaptures(text);
    if (humidities.empty())
        throw StageError("w pliku z danymi meteo " + filePath +
                         " nie ma wilgotności (wiersza \"Wilgotność: … %\")");
    return {meanOf(temperatures, filePath, "temperatura"), meanOf(humidities, filePath, "wilgotność")};
}

acoustics::PerBand<double> loadMeasurementData(const std::string& filePath) {
    const std::string text = readFile(filePath);
    const auto average = averageLine(text);
    if (!average)
        throw StageError("w pliku z czasami pogłosu " + filePath + " nie ma wiersza \"Average\" z " +
                         std::to_string(acoustics::bandCount) + " wartościami");
    // A value more or fewer would shift every band by one or take a band from the next line.
    if (average->fields.size() != acoustics::bandCount)
        throw StageError("plik z czasami pogłosu " + filePath + ", wiersz " + std::to_string(average->line) +
                         ": wiersz \"Average\" ma " + valueCount(average->fields.size()) + ", a musi mieć " +
                         std::to_string(acoustics::bandCount) + ", po jednej dla każdego pasma od " +
                         bandLabel(0) + " do " + bandLabel(acoustics::bandCount - 1) + " Hz");
    acoustics::PerBand<double> times{};
    for (std::size_t band = 0; band < acoustics::bandCount; ++band) {
        const Capture& field = average->fields[band];
        const auto number = parseDecimal(field.text);
        // An empty field, made by two whitespace characters in a row, also fails here, and the
        // message gives its 1-based position and band.
        if (!number)
            throw StageError("plik z czasami pogłosu " + filePath + ", wiersz " + std::to_string(field.line) +
                             ": wartość nr " + std::to_string(band + 1) + " (" + bandLabel(band) + " Hz) \"" +
                             field.text + "\" nie jest liczbą");
        times[band] = *number;
    }
    return times;
}

ClimateSummary loadClimateSummary(const std::string& filePath) {
    const std::string text = readFile(filePath);
    ClimateSummary summary;
    const std::pair<const char*, double*> tags[] = {{"tpusta", &summary.emptyTemperature},
                                                    {"wpusta", &summary.emptyHumidity},
                                                    {"tprobka", &summary.sampleTemperature},
                                                    {"wprobka", &summary.sampleHumidity}};
    // found[i] marks that tags[i] has been read, which catches both a repeated tag and a missing
    // one.
    bool found[std::size(tags)] = {};
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        // A line ends at \n, \r\n or a lone \r; text after the last ending is a final line without
        // one.
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line(text.data() + start, end - start);
        ++lineNumber;
        // A \r\n pair is skipped as one ending, and at the text's end start passes size and stops
        // the loop. Blank lines are counted before being skipped, so reported numbers match the
        // file's lines.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        if (line.find_first_not_of(" \t") == std::string_view::npos)
            continue;
        // The tag ends at the first space, so "tpusta\t21" has no space and its whole line becomes
        // an unknown tag. Spaces around the number are allowed, so "tprobka  22.5" reads 22.5.
        const std::size_t blank = line.find(' ');
        const std::string_view tag = line.substr(0, blank);
        std::size_t index = 0;
        while (index < std::size(tags) && tag != tags[index].first)
            ++index;
        const auto number =
            blank == std::string_view::npos ? std::nullopt : parseDecimal(line.substr(blank + 1));
        // One message covers an unknown tag, a repeated tag and a missing or bad number. The lines
        // may come in any order.
        if (index == std::size(tags) || found[index] || !number)
            throw StageError("plik " + filePath + ", wiersz " + std::to_string(lineNumber) + ": \"" +
                             std::string(line) +
                             "\" nie jest jednym z wierszy tpusta, wpusta, tprobka i wprobka z liczbą");
        *tags[index].second = *number;
        found[index] = true;
    }
    // The first missing tag, checked in the order tpusta, wpusta, tprobka, wprobka, is the one
    // named.
    for (std::size_t index = 0; index < std::size(tags); ++index)
        if (!found[index])
            throw StageError("w pliku " + filePath + " brak wiersza " + tags[index].first);
    return summary;
}

std::optional<std::vector<ChamberMeasurement>> loadDataFromDirectory(const std::string& path) {
    std::error_code ec;
    // An error while checking counts as absence and gives the same log lines.
    if (!fs::exists(path, ec)) {
        logLine("Nie znaleziono folderu: \n" + path);
        logLine("Kończę pracę");
        return std::nullopt;
    }
    std::vector<ChamberMeasurement> measurements;
    for (const std::string& name : listNames(path)) {
        const std::string folder = joined(path, name);
        if (!fs::is_directory(folder, ec))
            continue;
        // A folder without a time or climate file is dropped, so the result may hold fewer
        // measurements than there are folders.
        if (auto measurement = loadMeasurementFolder(folder))
            measurements.push_back(std::move(*measurement));
    }
    return measurements;
}

acoustics::PerBand<double> calculateA(const ChamberMeasurement& empty, const ChamberMeasurement& sample) {
    // Computed once for all bands at the mean temperature: 20 °C and 22 °C give the speed of sound
    // at 21 °C.
    const double c = acoustics::speedOfSound((sample.temperature + empty.temperature) / 2);
    acoustics::PerBand<double> area{};
    for (std::size_t band = 0; band < acoustics::bandCount; ++band) {
        const double ts = sample.reverbTimes[band];
        const double te = empty.reverbTimes[band];
        // For each band the sample time is checked before the empty-chamber time, and the message
        // names the file the zero came from.
        for (const auto& [time, file] :
             {std::pair{ts, &sample.timeFilePath}, std::pair{te, &empty.timeFilePath}})
            if (time == 0)
                throw StageError("czas pogłosu 0 s w paśmie " + bandLabel(band) + " Hz w pliku " + *file +
                                 ": nie można obliczyć chłonności akustycznej");
        area[band] = acoustics::sampleAbsorptionAreaEstimate(acoustics::chamberVolume, c, ts, te);
    }
    return area;
}

} // namespace sonavel::reverb_chamber
