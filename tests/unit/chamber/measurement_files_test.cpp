/*
 * Tests the reading of a reverberation chamber's measurement files. Climate files yield mean
 * temperature and humidity, time files yield one reverberation time per band from their first
 * "Average" line, calculateA turns an empty-room and a sample measurement into an absorption area
 * per band, and loadDataFromDirectory walks a group folder's measurement subfolders. Each test
 * writes its files into a fresh TempFolder, using the shared climateFile and timeFile builders for
 * ordinary layouts and raw bytes where the case depends on them. A fault inside a file surfaces as
 * a StageError naming the file, while missing folders and files are logged to standard output with
 * the process id; the GroupScan fixture captures that output. Because directory listing order is
 * not fixed, the folder tests derive their expectations from the listing itself.
 */
#include "chamber/measurement_files.h"
#include "platform/stage_end.h"
#include "support/chamber_files.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavel::reverb_chamber {
namespace {
namespace fs = std::filesystem;
using namespace std::string_literals;
using test::climateFile;
using test::TempFolder;
using test::timeFile;
using testing::HasSubstr;

// Each log line of the scan starts with the process id and ": ", so expected output is built with
// the same prefix.
std::string pid() {
    return std::to_string(::getpid()) + ": ";
}

// ---- climate files ----------------------------------------------------------------------------

struct ClimateCase {
    const char* name;
    std::string bytes;
    // Checked only for passing cases; failing cases leave both at zero.
    double temperature = 0; // when `error` is empty
    double humidity = 0;
    // A piece the error message must contain; the value "$FILE" asks for the written file's path
    // instead.
    std::string error = {}; // part of the error report
};

// Lets gtest print a case by its name rather than by its raw bytes.
void PrintTo(const ClimateCase& c, std::ostream* out) {
    *out << c.name;
}

class ClimateFile : public testing::TestWithParam<ClimateCase> {};

TEST_P(ClimateFile, GivesTheMeansOrNamesTheFault) {
    const ClimateCase& c = GetParam();
    TempFolder folder;
    const std::string file = folder.write("meteo.txt", c.bytes).string();
    if (c.error.empty()) {
        const auto [temperature, humidity] = loadMeteoData(file);
        EXPECT_EQ(temperature, c.temperature);
        EXPECT_EQ(humidity, c.humidity);
    } else {
        EXPECT_THAT([&] { loadMeteoData(file); },
                    testing::ThrowsMessage<StageError>(HasSubstr(c.error == "$FILE" ? file : c.error)));
        // Every failure must also name the file, whatever piece was expected above.
        EXPECT_THAT([&] { loadMeteoData(file); }, testing::ThrowsMessage<StageError>(HasSubstr(file)));
    }
}

// Each case's name also becomes its test name through the lambda at the end. Worked example for
// the first case: the temperatures 20, 21 and 22 average to 21, and the humidities 40 and 50
// average to 45, with a comma as the decimal point. In BlanksAroundTheValue, "+2,15e1" reads as
// 21.5, so a sign and an exponent are accepted.
INSTANTIATE_TEST_SUITE_P(
    Readings, ClimateFile,
    testing::Values(
        ClimateCase{"MeansOfEveryReading", climateFile({"20,0", "21,0", "22,0"}, {"40", "50"}), 21.0, 45.0},
        ClimateCase{"ReadingsInOneLineWithOtherText",
                    "10:00 Temperatura: 20,5 st. C\n10:05 Wilgotno\x9c\xe6: 41,5 % (czujnik 2)\n", 20.5,
                    41.5},
        ClimateCase{
            "AnyCharacterInPlaceOfThePoint",
            "Temperatura: 19,0 st_ C\nTemperatura: 21,0 st\xc2\xb0 C\nWilgotno\xc5\x9b\xc4\x87: 50 %\n", 20.0,
            50.0},
        ClimateCase{"BlanksAroundTheValue", "Temperatura:  +2,15e1  st. C\nWilgotno\x9c\xe6: \t45 %\n", 21.5,
                    45.0},
        ClimateCase{"Utf16WithByteOrderMark",
                    "\xff\xfeT\0e\0m\0p\0e\0r\0a\0t\0u\0r\0a\0:\0 \0"
                    "2\0003\0,\0005\0 \0s\0t\0.\0 \0C\0\r\0\n\0W\0i\0l\0g\0o\0t\0n\0o\0\x5b\x01\x07\x01:\0 \0"
                    "3\0000\0 \0%\0\r\0\n\0"s,
                    23.5, 30.0},
        // The group takes as much of the line as it can: up to the last " st. C" of the line.
        ClimateCase{"GreedyWithinTheLine",
                    "Temperatura: 21,0 st. C (czujnik 2: 22 st. C)\nWilgotno\x9c\xe6: 40 %\n", 0, 0,
                    "wiersz 1: temperatura \"21,0 st. C (czujnik 2: 22\" nie jest liczbą"},
        ClimateCase{"PointWithoutTheBlankBeforeC", "Temperatura: 21,0 st_C\nWilgotno\x9c\xe6: 40 %\n", 0, 0,
                    "nie ma temperatury"},
        ClimateCase{"NeverAcrossALine", "Temperatura: 21,0\n st. C\nWilgotno\x9c\xe6: 40 %\n", 0, 0,
                    "nie ma temperatury"},
        ClimateCase{"NoHumidity", climateFile({"20,0"}, {}), 0, 0, "nie ma wilgotności"},
        ClimateCase{"HumidityNotANumber", climateFile({"20,0"}, {"45", "brak"}), 0, 0,
                    "wiersz 4: wilgotność \"brak\" nie jest liczbą"},
        ClimateCase{"EmptyValue", "Temperatura:  st. C\nWilgotno\x9c\xe6: 40 %\n", 0, 0,
                    "temperatura \"\" nie jest liczbą"},
        ClimateCase{"Binary", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, 0, 0, "nie jest plikiem tekstowym"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- time files -------------------------------------------------------------------------------

std::string averageLine(const std::string& separator = "\t") {
    // Builds "Average" followed by eighteen fields 1,5 … 18,5, each preceded by the separator.
    // With the default tab, callers' substr(8) drops the seven letters plus the first separator
    // and leaves only the values.
    std::string line = "Average";
    for (int band = 1; band <= 18; ++band)
        line += separator + std::to_string(band) + ",5";
    return line;
}

acoustics::PerBand<double> bandValues(double offset = 0) {
    acoustics::PerBand<double> values;
    // Band i, counted from 0, gets i + 1.5 + offset, so bandValues() equals what averageLine's
    // fields read as: 1.5 up to 18.5.
    for (std::size_t band = 0; band < values.size(); ++band)
        values[band] = static_cast<double>(band) + 1.5 + offset;
    return values;
}

struct TimeCase {
    const char* name;
    std::string bytes;
    // Value-initialised, so failing cases need not list any times.
    acoustics::PerBand<double> times{}; // when `error` is empty
    std::string error = {};
};

void PrintTo(const TimeCase& c, std::ostream* out) {
    *out << c.name;
}

class TimeFile : public testing::TestWithParam<TimeCase> {};

TEST_P(TimeFile, GivesTheFirstAverageLineOrNamesTheFault) {
    const TimeCase& c = GetParam();
    TempFolder folder;
    const std::string file = folder.write("Untitled.txt", c.bytes).string();
    if (c.error.empty()) {
        EXPECT_EQ(loadMeasurementData(file), c.times);
    } else {
        // Unlike the climate test, a single matcher checks both the path and the expected piece.
        EXPECT_THAT([&] { loadMeasurementData(file); },
                    testing::ThrowsMessage<StageError>(testing::AllOf(HasSubstr(file), HasSubstr(c.error))));
    }
}

std::string withSecondAverage() {
    // Adds a second Average line of eighteen 9s after the real one. The expected result is still
    // bandValues(), so a reader that kept the last Average line would fail.
    std::string second = "Average";
    for (int band = 1; band <= 18; ++band)
        second += " 9";
    return "Untitled\n" + averageLine() + "\n" + second + "\n";
}

// In the error messages, band numbers map to frequencies as 1 → 100 Hz, 3 → 160 Hz, 5 → 250 Hz and
// 18 → 5000 Hz. A first-line Average is never taken, a lone carriage return ends a line, an
// Average line with no line end after it is not found, and "Averages:" does not count. Fields
// split on single blanks or tabs, so two blanks make an empty third field. rfind('\t') cuts off
// the last tab and 18,5 to give seventeen values, and the word nan is refused as not a number.
INSTANTIATE_TEST_SUITE_P(
    Exports, TimeFile,
    testing::Values(
        TimeCase{"InstrumentExport",
                 timeFile({6.1, 6.05, 5.9, 5.7, 5.5, 5.2, 5.0, 4.8, 4.6, 4.4, 4.2, 4.0, 3.8, 3.6, 3.4, 3.1,
                           2.8, 2.5}),
                 {6.1, 6.05, 5.9, 5.7, 5.5, 5.2, 5.0, 4.8, 4.6, 4.4, 4.2, 4.0, 3.8, 3.6, 3.4, 3.1, 2.8, 2.5}},
        TimeCase{"BlanksAfterTheWordAndAtTheEndOfTheLine",
                 "x\nAverage   " + averageLine(" ").substr(8) + " \t\n", bandValues()},
        TimeCase{"OnlyTheFirstAverageLine", withSecondAverage(), bandValues()},
        TimeCase{"LastLineWithItsLineFeedOnly", "T20\r" + averageLine() + "\r", bandValues()},
        TimeCase{"AnotherWordBeginningWithAverage", "T20\nAverages: 5 pozycji\n" + averageLine() + "\n",
                 bandValues()},
        TimeCase{"AverageOnTheFirstLine", averageLine() + "\n", {}, "nie ma wiersza \"Average\""},
        TimeCase{"NoLineFeedAfterTheAverageLine", "T20\n" + averageLine(), {}, "nie ma wiersza \"Average\""},
        // A value more or fewer would shift every band by one or take a band from the next line.
        TimeCase{
            "NineteenValues",
            "T20\n" + averageLine() + "\t19,5\n",
            {},
            "wiersz 2: wiersz \"Average\" ma 19 wartości, a musi mieć 18, po jednej dla każdego pasma od "
            "100 do 5000 Hz"},
        TimeCase{"SeventeenValues",
                 "T20\n" + averageLine().substr(0, averageLine().rfind('\t')) + "\n",
                 {},
                 "wiersz 2: wiersz \"Average\" ma 17 wartości, a musi mieć 18"},
        TimeCase{"SeventeenValuesAndTheLastOnTheNextLine",
                 "T20\n" + averageLine().substr(0, averageLine().rfind('\t')) + "\n18,5\n",
                 {},
                 "wiersz 2: wiersz \"Average\" ma 17 wartości"},
        TimeCase{"ValuesOnlyOnTheNextLine",
                 "T20\nAverage\n" + averageLine().substr(8) + "\n",
                 {},
                 "wiersz 2: wiersz \"Average\" ma 0 wartości"},
        TimeCase{"TheFirstAverageLineDecidesThoughALaterOneIsWhole",
                 "T20\nAverage 1\n" + averageLine() + "\n",
                 {},
                 "wiersz 2: wiersz \"Average\" ma 1 wartość, a musi mieć 18"},
        TimeCase{"TwoBlanksMakeAnEmptyField",
                 "T20\nAverage 1 2  3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\n",
                 {},
                 "wiersz 2: wartość nr 3 (160 Hz) \"\" nie jest liczbą"},
        TimeCase{"FieldThatIsNotANumber",
                 "T20\n" + averageLine().replace(averageLine().find("5,5"), 3, "5,5,5") + "\n",
                 {},
                 "wartość nr 5 (250 Hz) \"5,5,5\" nie jest liczbą"},
        TimeCase{"NotANumberWord",
                 "T20\n" + averageLine().replace(averageLine().find("18,5"), 4, "nan") + "\n",
                 {},
                 "wartość nr 18 (5000 Hz) \"nan\" nie jest liczbą"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- absorption area --------------------------------------------------------------------------

ChamberMeasurement measurement(double time, double temperature, std::string file = "Untitled.txt") {
    // Every band gets the same time and humidity is fixed at 50. The file parameter lets the error
    // tests give each measurement its own path.
    return {test::everyBand(time), temperature, 50, std::move(file)};
}

TEST(CalculateA, FollowsTheReverberationRoomFormulaInDoublePrecision) {
    // Worked value: at 20 °C, c = 331 + 0.6 · 20 = 343, and 55.3 · 180.4 / 343 · (1/1.0 − 1/2.0) =
    // 29.0849… · 0.5 = 14.542448979591835 in every band. EXPECT_EQ demands exactly that double.
    const acoustics::PerBand<double> area = calculateA(measurement(2.0, 20), measurement(1.0, 20));
    EXPECT_EQ(area, test::everyBand(14.542448979591835));
    // Equal times in both measurements cancel to a zero area.
    EXPECT_EQ(calculateA(measurement(2.0, 20), measurement(2.0, 20)), test::everyBand(0.0));

    // One speed of sound from the mean of both temperatures: c = 331 + 0.6 · 21 = 343.6.
    ChamberMeasurement empty = measurement(2.0, 22);
    ChamberMeasurement sample = measurement(1.0, 20);
    // Only the last band differs, so mixed[0] and mixed[17] show that each band uses its own times
    // while c comes from the mean temperature.
    empty.reverbTimes[17] = 4.0;
    const acoustics::PerBand<double> mixed = calculateA(empty, sample);
    EXPECT_EQ(mixed[0], ((55.3 * 180.4) / 343.6) * (1 / 1.0 - 1 / 2.0));
    EXPECT_EQ(mixed[17], ((55.3 * 180.4) / 343.6) * (1 / 1.0 - 1 / 4.0));
}

TEST(CalculateA, AReverberationTimeOfZeroIsNamedWithItsFileAndBand) {
    ChamberMeasurement empty = measurement(2.0, 20, "/seria/pusta/p1/Untitled.txt");
    ChamberMeasurement sample = measurement(1.0, 20, "/seria/probka/m1/Untitled.txt");
    // Index 4 is the 250 Hz band; the message must name that band and the sample's path.
    sample.reverbTimes[4] = 0;
    EXPECT_THAT([&] { calculateA(empty, sample); },
                testing::ThrowsMessage<StageError>(HasSubstr("czas pogłosu 0 s w paśmie 250 Hz w pliku "
                                                             "/seria/probka/m1/Untitled.txt")));
    // The sample is made whole again before the empty measurement gets a zero, so the second
    // message can only come from the empty measurement's file.
    sample.reverbTimes[4] = 1;
    empty.reverbTimes[0] = 0;
    EXPECT_THAT([&] { calculateA(empty, sample); },
                testing::ThrowsMessage<StageError>(HasSubstr("100 Hz w pliku /seria/pusta/p1/Untitled.txt")));
}

// ---- group folders ----------------------------------------------------------------------------

// The names of a folder's entries in the order the system lists them, as the scan sees them.
std::vector<std::string> listed(const fs::path& folder) {
    std::vector<std::string> names;
    // directory_iterator gives an unspecified order, so the tests compare against this listing
    // instead of sorting.
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

class GroupScan : public testing::Test {
protected:
    // Runs the scan and keeps what it printed.
    std::optional<std::vector<ChamberMeasurement>> scan(const fs::path& group) {
        testing::internal::CaptureStdout();
        // Capture must end on both paths. Reading it in the catch before rethrowing keeps a
        // throwing scan from leaving stdout captured for later tests, and still lets EXPECT_THAT
        // see the StageError.
        try {
            auto result = loadDataFromDirectory(group.string());
            printed = testing::internal::GetCapturedStdout();
            return result;
        } catch (...) {
            printed = testing::internal::GetCapturedStdout();
            throw;
        }
    }

    TempFolder folder;
    // Holds the output of the latest scan call only; each call overwrites it.
    std::string printed;
};

TEST_F(GroupScan, AMissingFolderIsAnsweredAfterTwoLogLines) {
    const fs::path group = folder.path() / "probka";
    // A missing group folder gives nullopt rather than a throw, after two pid-prefixed lines: the
    // message with the path on its own line, then "Kończę pracę".
    EXPECT_EQ(scan(group), std::nullopt);
    EXPECT_EQ(printed,
              pid() + "Nie znaleziono folderu: \n" + group.string() + "\n" + pid() + "Kończę pracę\n");
}

TEST_F(GroupScan, EmptyGroupsAndPlainFilesGiveNothingSilently) {
    fs::create_directories(folder.path() / "pusta");
    // An existing but empty group gives an empty vector, not nullopt.
    EXPECT_EQ(scan(folder.path() / "pusta")->size(), 0u);
    // Files lying directly in the group folder, not in a subfolder, are not measurements and
    // produce no log line.
    folder.write("probka/Untitled.txt", timeFile(2.0));
    folder.write("probka/meteo.txt", climateFile({"20"}, {"50"}));
    EXPECT_EQ(scan(folder.path() / "probka")->size(), 0u);
    EXPECT_EQ(printed, "");
}

TEST_F(GroupScan, ReadsEveryMeasurementFolderInListingOrder) {
    for (int m = 1; m <= 4; ++m) {
        const std::string name = "pomiar " + std::to_string(m);
        // Folder m gets its own time file Untitled_m.txt with m seconds in every band, a climate
        // file named klimat.txt with 19+m,5 °C and 40+m %, and a PDF that must not disturb the
        // reading. For example, "pomiar 3" must read 3 s, 22.5 and 43.
        folder.write("pusta/" + name + "/Untitled_" + std::to_string(m) + ".txt", timeFile(m));
        folder.write("pusta/" + name + "/klimat.txt",
                     climateFile({std::to_string(19 + m) + ",5"}, {std::to_string(40 + m)}));
        folder.write("pusta/" + name + "/raport.pdf", "%PDF");
    }
    const auto measurements = scan(folder.path() / "pusta");
    ASSERT_TRUE(measurements);
    const std::vector<std::string> order = listed(folder.path() / "pusta");
    ASSERT_EQ(measurements->size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        // The last character of "pomiar m" is the digit m, so each result can be matched to the
        // folder it came from.
        const int m = order[i].back() - '0';
        const fs::path measurementFolder = folder.path() / "pusta" / order[i];
        EXPECT_EQ((*measurements)[i].timeFilePath,
                  (measurementFolder / ("Untitled_" + std::to_string(m) + ".txt")).string());
        EXPECT_EQ((*measurements)[i].reverbTimes, test::everyBand(m));
        EXPECT_EQ((*measurements)[i].temperature, 19.5 + m);
        EXPECT_EQ((*measurements)[i].humidity, 40 + m);
    }
    EXPECT_EQ(printed, "");
}

TEST_F(GroupScan, FoldersWithoutTheirFilesAreLeftOutAfterTheirLogLines) {
    struct Layout {
        const char* folder;
        std::vector<const char*> files;
        bool kept;
    };
    // "Untitled" must match in case but may sit inside the name, and the extension must be
    // lowercase .txt. A folder whose only climate file is .csv, or that has no climate file at
    // all, is dropped.
    const Layout layouts[] = {
        {"ok", {"Untitled.txt", "meteo.txt"}, true},
        {"untitled w nazwie w srodku", {"Pomiar_Untitled_3.txt", "meteo.txt"}, true},
        {"male litery", {"untitled.txt", "meteo.txt"}, false},
        {"wielkie TXT", {"Untitled.TXT", "meteo.txt"}, false},
        {"bez meteo", {"Untitled.txt", "meteo.csv"}, false},
        {"tylko czasy", {"Untitled.txt"}, false},
    };
    // Any name containing "ntitled" gets time-file content, so folders like "male litery" hold
    // valid times and fail only on the file's name.
    for (const Layout& layout : layouts)
        for (const char* file : layout.files)
            folder.write("probka/"s + layout.folder + "/" + file,
                         std::string(file).find("ntitled") != std::string::npos
                             ? timeFile(1.5)
                             : climateFile({"21"}, {"40"}));
    const auto measurements = scan(folder.path() / "probka");
    ASSERT_TRUE(measurements);

    std::string expectedOutput;
    std::vector<std::string> expectedTimeFiles;
    // Expected log lines follow listing order, because the scan logs each dropped folder as it
    // reaches it and carries on with the rest.
    for (const std::string& name : listed(folder.path() / "probka")) {
        const Layout& layout = *std::find_if(std::begin(layouts), std::end(layouts),
                                             [&](const Layout& l) { return name == l.folder; });
        const std::string path = (folder.path() / "probka" / name).string();
        if (layout.kept) {
            expectedTimeFiles.push_back(path + "/" + layout.files[0]);
        } else if (name == "bez meteo" || name == "tylko czasy") {
            expectedOutput += pid() + "Nie znaleziono pliku z danymi meteo w folderze: \n" + path + "\n";
            expectedOutput += pid() + "Kończę pracę\n";
        } else {
            expectedOutput += pid() + "Nie znaleziono pliku z czasami pogłosu w folderze:\n" + path +
                              "\nNazwa pliku musi zaczynać się od Untitled\n";
            expectedOutput += pid() + "Kończę pracę\n";
        }
    }
    std::vector<std::string> timeFiles;
    for (const ChamberMeasurement& m : *measurements)
        timeFiles.push_back(m.timeFilePath);
    EXPECT_EQ(timeFiles, expectedTimeFiles);
    EXPECT_EQ(printed, expectedOutput);
}

// Whichever file the system lists first decides: the time file is the first name with "Untitled",
// the climate file the first other name that does not contain the time file's whole name.
TEST_F(GroupScan, AClimateFileNamedUntitledCountsWhenListedFirst) {
    // Climate readings of 21,5 and 40 followed by the Average part of a 2.0 s time file, so this
    // one file can serve either role.
    const std::string both = [] {
        // Readable as a time file and as a climate file, so every role is possible.
        return climateFile({"21,5"}, {"40"}) + "T20\r\n" +
               test::timeFile(2.0).substr(test::timeFile(2.0).find("Average"));
    }();
    // Untitled.txt also holds both kinds: climate readings of 20 and 50, and a 1.0 s time file.
    folder.write("pusta/m/Untitled.txt", climateFile({"20"}, {"50"}) + timeFile(1.0));
    folder.write("pusta/m/Untitled_meteo.txt", both);
    folder.write("pusta/m/meteo.txt", climateFile({"23"}, {"60"}));
    const auto measurements = scan(folder.path() / "pusta");
    ASSERT_TRUE(measurements);
    ASSERT_EQ(measurements->size(), 1u);

    std::vector<std::string> names = listed(folder.path() / "pusta/m");
    const std::string time = *std::find_if(names.begin(), names.end(), [](const std::string& n) {
        return n.find("Untitled") != std::string::npos;
    });
    // Worked example: with the listing meteo.txt, Untitled_meteo.txt, Untitled.txt, the time file
    // is Untitled_meteo.txt (2.0 s) and the climate file is meteo.txt (23). With Untitled.txt
    // listed first, the time file is Untitled.txt (1.0 s), and Untitled_meteo.txt, which does not
    // contain "Untitled.txt", becomes the climate file if listed next (21.5).
    const std::string climate = *std::find_if(
        names.begin(), names.end(), [&](const std::string& n) { return n.find(time) == std::string::npos; });
    const std::map<std::string, double> temperatureOf{
        {"Untitled.txt", 20}, {"Untitled_meteo.txt", 21.5}, {"meteo.txt", 23}};
    EXPECT_EQ(measurements->front().timeFilePath, (folder.path() / "pusta/m" / time).string());
    EXPECT_EQ(measurements->front().temperature, temperatureOf.at(climate));
    EXPECT_EQ(measurements->front().reverbTimes, test::everyBand(time == "Untitled.txt" ? 1.0 : 2.0));
}

// A FIFO named like a time file would hold the stage for ever, waiting for a writer that never comes.
TEST_F(GroupScan, AFifoNamedLikeATimeFileIsAnErrorNotAHang) {
    folder.write("probka/m1/meteo.txt", climateFile({"21"}, {"40"}));
    const fs::path fifo = folder.path() / "probka/m1/Untitled.txt";
    // Opening this FIFO for reading blocks until some writer opens it, which is the hang the test
    // guards against.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The scan runs on another thread, so the test can give up after 20 seconds instead of hanging
    // with it.
    auto scanning = std::async(std::launch::async, [&] { return scan(folder.path() / "probka"); });
    if (scanning.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the scan waits on the FIFO";
        // Opening the FIFO for writing releases a blocked reader, so get() below returns and the
        // test ends as a failure rather than a hang.
        std::ofstream(fifo) << ""; // lets the blocked reader go
    }
    // get() rethrows the StageError thrown on the scan's thread; its message calls the path not a
    // regular file.
    EXPECT_THAT([&] { scanning.get(); },
                testing::ThrowsMessage<StageError>(HasSubstr(fifo.string() + " nie jest zwykłym plikiem")));
}

TEST_F(GroupScan, AFaultyFileEndsTheScanWithItsName) {
    folder.write("probka/m1/Untitled.txt", timeFile(1.0));
    // The climate file has a temperature but no humidity. Unlike a missing file, a faulty file
    // throws and ends the whole scan, with the path and the fault in one message.
    const fs::path climate = folder.write("probka/m1/meteo.txt", "Temperatura: 21 st. C\n");
    EXPECT_THAT([&] { scan(folder.path() / "probka"); },
                testing::ThrowsMessage<StageError>(HasSubstr(climate.string() + " nie ma wilgotności")));
}

} // namespace
} // namespace sonavel::reverb_chamber
