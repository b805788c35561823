/*
 * Turns a filled chamber results workbook into the report pipeline's data tables, card jobs and
 * report details. ask_for_input_files picks the workbook and sample photo and remembers the
 * folder. load_data_from_spreadsheets loads and checks the mapped cells and may check the DLα
 * edition and ask for the people photo. build_data_tables_and_report_cards reads the result
 * tables, writes their CSV files and builds one typesetting job per wanted card in cardSpecs.
 * Flags in reportConfig, set when their cell is not empty, decide which tables, cards and people
 * data exist. book and people_book are opened lazily and shared by these steps.
 */
#include "chamber/report_stage.h"

#include "chamber/job_files.h"
#include "chamber/result_cells.h"
#include "chamber/result_check.h"
#include "chamber/result_tables.h"
#include "core/loaders_and_exporters.h"
#include "core/report_card.h"
#include "core/text_rules.h"
#include "platform/application_folder.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/photo_check.h"
#include "platform/stage_end.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <system_error>

namespace sonavel {
namespace fs = std::filesystem;

namespace {

// The data table files of the result tables, in the order they are written.
constexpr const char* weightingTableFile = "dataAw.csv";
// Pairs a ReverbResults member with its CSV name; export_results_as_csv writes each present table,
// and fileOfTable gives the name a card's dataFile setting points to.
struct BandTableFile {
    std::optional<BandTable> ReverbResults::*table;
    const char* file;
};
constexpr BandTableFile bandTableFiles[] = {
    {&ReverbResults::alpha, "dataAlpha.csv"},
    {&ReverbResults::alpha_ludzie, "dataAlphaLudzie.csv"},
    {&ReverbResults::a, "dataA.csv"},
    {&ReverbResults::a_ludzie, "dataALudzie.csv"},
};

// The report cards in the order they are typeset; a card is made when its flag is set and, for
// the people cards, in people mode. The title names the card to the operator (progress window,
// error report) by what it shows rather than by its file name.
struct CardSpec {
    const char* name;
    const char* title;
    const char* flag;
    bool people;
    std::optional<BandTable> ReverbResults::*table;
    bool alpha;
    bool english;
};
// Each plain and people card of one language share a flag, so "raportAlphaPL" alone yields both
// Polish alpha cards in people mode. This order is both the typesetting order and the order card
// numbers are handed out in.
constexpr CardSpec cardSpecs[] = {
    {"raportAlphaPL", "Karta: współczynnik pochłaniania (PL)", "raportAlphaPL", false, &ReverbResults::alpha,
     true, false},
    {"raportAlphaLudziePL", "Karta: współczynnik pochłaniania, z ludźmi (PL)", "raportAlphaPL", true,
     &ReverbResults::alpha_ludzie, true, false},
    {"raportAlphaEN", "Karta: współczynnik pochłaniania (EN)", "raportAlphaEN", false, &ReverbResults::alpha,
     true, true},
    {"raportAlphaLudzieEN", "Karta: współczynnik pochłaniania, z ludźmi (EN)", "raportAlphaEN", true,
     &ReverbResults::alpha_ludzie, true, true},
    {"raportAPL", "Karta: chłonność akustyczna (PL)", "raportAPL", false, &ReverbResults::a, false, false},
    {"raportALudziePL", "Karta: chłonność akustyczna, z ludźmi (PL)", "raportAPL", true,
     &ReverbResults::a_ludzie, false, false},
    {"raportAEN", "Karta: chłonność akustyczna (EN)", "raportAEN", false, &ReverbResults::a, false, true},
    {"raportALudzieEN", "Karta: chłonność akustyczna, z ludźmi (EN)", "raportAEN", true,
     &ReverbResults::a_ludzie, false, true},
};

// Every table named in cardSpecs has an entry in bandTableFiles, so the throw is reached only by a
// card table that has no data file.
const char* fileOfTable(std::optional<BandTable> ReverbResults::*table) {
    for (const BandTableFile& entry : bandTableFiles)
        if (entry.table == table)
            return entry.file;
    throw std::logic_error("tabela wyników bez pliku danych");
}

// The climate cells of the people workbook, as the main workbook's entries of definitionsConfig read them.
struct ClimateCell {
    const char* key;
    const char* cell;
};
// Cells of the people workbook's calculation sheet; readPeopleClimate copies each one into
// reportDetails under its key.
constexpr ClimateCell peopleClimate[] = {
    {"temperaturaPowietrzaPustaLudzie", "C83"},
    {"temperaturaPowietrzaProbkaLudzie", "D83"},
    {"wilgotnoscWzglednaPustaLudzie", "C91"},
    {"wilgotnoscWzglednaProbkaLudzie", "D91"},
};

// Any scale other than En1793_1997 is shown with the 2012 text.
std::string scaleName(acoustics::DlaScale scale) {
    return scale == acoustics::DlaScale::En1793_1997 ? "1997 (kategorie A1–A4)" : "2012 (kategorie A1–A5)";
}

// The chamber volume the report prints: the laboratory profile's, which the profile has checked as a
// positive number with a point.
std::optional<double> reportedChamberVolume(const std::optional<LabProfile>& profile) {
    // With no profile, no chamber entry, or text from_chars cannot read as a number, the result
    // check runs without a volume.
    if (!profile || !profile->chamber)
        return std::nullopt;
    const std::string& text = profile->chamber->volume;
    double value = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc{})
        return std::nullopt;
    return value;
}

} // namespace

// Rows and columns count from zero here: {18, 1} is cell B19 of the DANE sheet.
MappingTable reverberationChamberReportDetails() {
    MappingTable table = commonReportDetails();
    table.merge(MappingTable{
        {"nazwaUstrojuEN", {chamberSheetDane, 18, 1, "", ""}},
        {"wymiaryProbkiEN", {chamberSheetDane, 19, 1, "", ""}},
        {"wymiaryElementowEN", {chamberSheetDane, 20, 1, "", ""}},
        {"oznaczenieProbki", {chamberSheetDane, 41, 1, "", ""}},
        {"metodaZaniku", {chamberSheetDane, 67, 1, "", ""}},
        {"metodaZanikuEN", {chamberSheetDane, 68, 1, "", ""}},
        {"pozycjeZrodla", {chamberSheetDane, 69, 1, "", ""}},
        {"pozycjeMikrofonu", {chamberSheetDane, 70, 1, "", ""}},
    });
    // The climate keys get an entry with no cell, because readPeopleClimate fills them from the
    // people workbook rather than from the main one.
    for (const ClimateCell& climate : peopleClimate)
        table.emplace(climate.key, MappingEntry{});
    // Every entry, shared or added here, takes its own key as its macro name.
    for (auto& [key, entry] : table)
        entry.macro = key;
    return table;
}

const std::vector<EnglishTwin>& chamberEnglishTwins() {
    static const std::vector<EnglishTwin> twins = {
        {"tytulOpracowaniaEN", "tytulOpracowania"},
        {"typUstrojuEN", "typUstroju", true},
        {"nazwaUstrojuEN", "nazwaUstroju", true},
        {"wymiaryProbkiEN", "wymiaryProbki"},
        {"wymiaryElementowEN", "wymiaryElementow"},
        {"opisUstrojuEN", "opisUstroju"},
        {"typMontazuEN", "typMontazu", true},
        {"opisMontazuEN", "opisMontazu"},
        {"dataOkladkaEN", "dataOkladka"},
        {"stanProbekEN", "stanProbek"},
        {"odstepstwaEN", "odstepstwa"},
        {"metodaZanikuEN", "metodaZaniku"},
    };
    return twins;
}

std::optional<acoustics::DlaScale> dlaScaleOfStandard(std::string_view designation) {
    constexpr std::string_view part = "1793-1:";
    const auto at = designation.find(part);
    // Four characters must follow the colon, so "1793-1:99" gives nothing.
    if (at == std::string_view::npos || designation.size() < at + part.size() + 4)
        return std::nullopt;
    int year = 0;
    // Only the first occurrence is read. For "PN-EN 1793-1:2017-06" the four characters are
    // "2017", and 2017 is at least 2012, so the 2012 scale; any non-digit among them gives
    // nothing.
    for (const char c : designation.substr(at + part.size(), 4)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        year = year * 10 + (c - '0');
    }
    // The categories changed with EN 1793-1:2012; PN-EN 1793-1:1999 is the Polish EN 1793-1:1997.
    return year < 2012 ? acoustics::DlaScale::En1793_1997 : acoustics::DlaScale::En1793_2012;
}

std::string reverberationChamberLatexFolder() {
    return (applicationFolder() / "reports" / "reverbChamberAbs" / "latex").string() + "/";
}

ReverberationChamberReportGenerator::ReverberationChamberReportGenerator()
    : ReverberationChamberReportGenerator(reverberationChamberMappings(), reverberationChamberLatexFolder()) {
}

ReverberationChamberReportGenerator::ReverberationChamberReportGenerator(
    reverberation_chamber_mappings& tables, std::string latexFolder)
    : BaseReportGenerator(tables.definitionsConfig, tables.reportConfig, tables.reportCardConfig,
                          tables.dbConfig) {
    path2latexFiles = std::move(latexFolder);
    reportDetails = reverberationChamberReportDetails();
}

// A flag is set when its loaded value is not empty. A key missing from reportConfig ends the stage
// instead of reading as unset, so a wrong flag name shows at once.
bool ReverberationChamberReportGenerator::flagSet(const std::string& key) const {
    const auto entry = reportConfig.find(key);
    if (entry == reportConfig.end())
        throw StageError("tabela reportConfig nie ma wpisu " + key);
    return !entry->second.value.empty();
}

bool ReverberationChamberReportGenerator::alphaWanted() const {
    return flagSet("raportAlphaPL") || flagSet("raportAlphaEN");
}

bool ReverberationChamberReportGenerator::areaWanted() const {
    return flagSet("raportAPL") || flagSet("raportAEN");
}

bool ReverberationChamberReportGenerator::peopleMode() const {
    return flagSet("fotele");
}

std::string ReverberationChamberReportGenerator::peopleWorkbookPath() const {
    // Beside the chosen workbook, so it changes whenever filename_csv does.
    return (fs::path(folderOf(filename_csv)) / reverb_chamber::peoplePair.workbook).string();
}

void ReverberationChamberReportGenerator::ask_for_input_files() {
    filename_csv = chooseFile("Arkusz kalkulacyjny", "*.xlsm", readLastPath(lastPathFileName));
    const std::string folder = folderOf(filename_csv);
    // The folder is remembered before the photo is asked for, so the next run starts there even if
    // a later step ends the stage.
    writeFileAtomic(lastPathFileName, folder);
    filename_img = chooseFile("Zdjecie próbki", "*.jpg", folder);
    // Checked before anything is typeset: a photo the engine cannot use would fail every card.
    checkPhoto(filename_img);
    // Later steps append file names to report_path as text.
    report_path = prepareReportFolder(folder);
}

void ReverberationChamberReportGenerator::checkLoadedCells(
    std::initializer_list<const MappingTable*> tables) const {
    static const std::set<std::string> noEntry;
    // Without the raportDLa flag the DLα entries are passed as unused, so their cells are not
    // checked; the static empty set gives a reference that outlives the call.
    const std::set<std::string>& unused = flagSet("raportDLa") ? noEntry : reverberationChamberDlaEntries();
    for (const MappingTable* table : tables)
        checkMappedCells(*book, *table, reverberationChamberNumberEntries(), unused);
}

void ReverberationChamberReportGenerator::load_data_from_spreadsheets() {
    book = openWorkbook(filename_csv);
    loadXlsData(*book, definitionsConfig);
    loadXlsData(*book, reportConfig);
    // Both tables are checked before load_report_details and the later steps read their values.
    checkLoadedCells({&definitionsConfig, &reportConfig});
    load_report_details(*book);
    // The English texts matter only when at least one English card is asked for.
    warn_about_english(chamberEnglishTwins(), filename_csv, flagSet("raportAlphaEN") || flagSet("raportAEN"));
    if (flagSet("raportDLa"))
        checkDlaEdition();
    if (peopleMode()) {
        // Not having a photograph of the occupied seating is no reason to stop the report (a cancel
        // leaves it out), but one that was chosen must be usable.
        const FileRequest request{{"Zdjecie próbki z ludzmi", "*.jpg"}, "", readLastPath(lastPathFileName)};
        const std::string photo = dialogs().openFile(request);
        if (!photo.empty())
            checkPhoto(photo);
        // The chosen path, or an empty text after a cancel, is what the reports get.
        tableValue(definitionsConfig, "definitionsConfig", "zdjecieZLudzmi") = photo;
    }
}

void ReverberationChamberReportGenerator::checkDlaEdition() {
    const BilingualText& standard = lab_profile->standardDLa;
    // The Polish designation is tried first; the English one is used only when the Polish names no
    // year.
    const auto cited = dlaScaleOfStandard(standard.polish) ? dlaScaleOfStandard(standard.polish)
                                                           : dlaScaleOfStandard(standard.english);
    if (!cited) {
        logLine("Wydania normy wskaźnika DLα nie sprawdzono: profil laboratorium podaje \"" +
                standard.polish + "\" bez roku wydania po \"1793-1:\"");
        return;
    }
    const acoustics::DlaScale computed = reverb_chamber::workbookDlaScale(*book);
    // A mismatch only warns; the stage goes on with the categories the workbook computed.
    if (computed != *cited)
        warn("Uwaga: sprawozdanie powołuje normę " + standard.polish + " (kategorie DLα wydania " +
             scaleName(*cited) + "), a arkusz " + filename_csv + " (arkusz \"" + chamberSheetDLa +
             "\", komórka " + reverb_chamber::dlaEditionCell + ") wyznacza kategorię według wydania " +
             scaleName(computed));
}

void ReverberationChamberReportGenerator::fix_formatting() {}

void ReverberationChamberReportGenerator::set_known_dict_values() {
    tableValue(definitionsConfig, "definitionsConfig", "zdjecieProbki") = filename_img;
}

// Opened once per chosen workbook: the results and the climate come from the same file.
const Workbook& ReverberationChamberReportGenerator::peopleBook() {
    const std::string path = peopleWorkbookPath();
    // Reopened when filename_csv now points into another folder, so a workbook from an earlier
    // choice is not reused.
    if (!people_book || people_book->path() != path) {
        std::error_code error;
        if (!fs::is_regular_file(path, error)) {
            // at finds the entry, because peopleBook is reached only in people mode, after flagSet
            // has read "fotele".
            const MappingEntry& flag = reportConfig.at("fotele");
            throw StageError("nie znaleziono pliku " + path +
                             " z wynikami pomiaru z ludźmi; jest potrzebny, "
                             "bo w pliku " +
                             filename_csv + ", arkusz \"" + flag.sheet + "\", komórka " +
                             cellName(flag.row, flag.column) + " (fotele) jest wypełniona");
        }
        people_book = openWorkbook(path);
    }
    return *people_book;
}

ReverbResults ReverberationChamberReportGenerator::load_sample_results() {
    // Opened here as well, so the results can be read without load_data_from_spreadsheets.
    if (!book)
        book = openWorkbook(filename_csv);
    const bool people = peopleMode();
    ReverbResults tables;
    // alpha_w comes only with the alpha tables and the people tables only in people mode; tables
    // not asked for stay empty, and the export and card loops pass over them.
    if (alphaWanted()) {
        tables.alpha_w = readAlphaWTable(*book);
        tables.alpha = readBandTable(*book, BandQuantity::AbsorptionCoefficient);
        if (people)
            tables.alpha_ludzie = readBandTable(peopleBook(), BandQuantity::AbsorptionCoefficient);
    }
    if (areaWanted()) {
        tables.a = readBandTable(*book, BandQuantity::AbsorptionArea);
        if (people)
            tables.a_ludzie = readBandTable(peopleBook(), BandQuantity::AbsorptionArea);
    }
    return tables;
}

// ISO 354 asks for the climate of every measurement: the people pair's is in its own workbook.
void ReverberationChamberReportGenerator::readPeopleClimate() {
    // A job that prints no results of the occupied seats can do without their workbook; the report then
    // lacks only their climate, and says nothing false.
    std::error_code error;
    // The warning is reached only in people mode with neither alpha nor area flags, since reading
    // a people table would already have opened the workbook or ended the stage.
    if (!people_book && !fs::is_regular_file(peopleWorkbookPath(), error)) {
        warn("Uwaga: brak pliku " + peopleWorkbookPath() +
             ": sprawozdanie nie poda warunków klimatycznych pomiaru z ludźmi");
        return;
    }
    const Workbook& people = peopleBook();
    for (const ClimateCell& climate : peopleClimate) {
        const auto value = reverb_chamber::workbookNumber(people, chamberSheetObliczenia, climate.cell);
        if (!value)
            throw StageError(
                "plik " + people.path().string() + ", arkusz \"" + chamberSheetObliczenia + "\", komórka " +
                climate.cell +
                ": brak liczby (warunki klimatyczne pomiaru z ludźmi, które podaje sprawozdanie)");
        // Set in place of a workbook cell, since these keys have none.
        tableValue(reportDetails, "reportDetails", climate.key) = shortestNumberText(*value);
    }
    // The details file is written again so that it holds the climate as well.
    saveDictToFile(reportDetailsTemplate, report_path + reportDetailsFile, reportDetails);
}

void ReverberationChamberReportGenerator::export_results_as_csv() {
    // Needs results loaded; value() throws otherwise.
    if (results.value().alpha_w)
        writeTextAtomic(report_path + weightingTableFile, weightingTableText(*results->alpha_w));
    for (const BandTableFile& entry : bandTableFiles)
        if (const std::optional<BandTable>& table = (*results).*entry.table)
            writeTextAtomic(report_path + entry.file, bandTableText(*table));
}

void ReverberationChamberReportGenerator::setCard(const std::string& key, const std::string& value) {
    tableValue(reportCardConfig, "reportCardConfig", key) = value;
}

void ReverberationChamberReportGenerator::build_data_tables_and_report_cards() {
    // The tables come first: the climate, the CSV files and the card settings below all use them.
    results = load_sample_results();
    if (peopleMode())
        readPeopleClimate();
    export_results_as_csv();
    check_results_against_measurements(filename_csv, *book, reportConfig, reportedChamberVolume(lab_profile));
    // Passes the DLα flag on to every card through the shared card settings.
    setCard("raportDLa", tableValue(reportConfig, "reportConfig", "raportDLa"));
    const auto wanted = [&](const CardSpec& card) {
        return flagSet(card.flag) && (!card.people || peopleMode());
    };
    std::vector<std::string> cards;
    for (const CardSpec& card : cardSpecs)
        if (wanted(card))
            cards.emplace_back(card.name);
    announce_report_cards(cards);
    // A results sheet's number: its place among the sheets of the job, its Polish and English cards alike.
    std::vector<std::optional<BandTable> ReverbResults::*> numbered;
    for (const CardSpec& card : cardSpecs)
        if (wanted(card) && std::find(numbered.begin(), numbered.end(), card.table) == numbered.end())
            numbered.push_back(card.table);
    const auto numberOf = [&](const CardSpec& card) {
        return std::to_string(std::find(numbered.begin(), numbered.end(), card.table) - numbered.begin() + 1);
    };
    std::vector<ReportCardJob> jobs;
    for (const CardSpec& card : cardSpecs) {
        if (!wanted(card))
            continue;
        // value() finds a table, because a card is wanted only under the flags that made
        // load_sample_results read it.
        const BandTable& table = ((*results).*card.table).value();
        const GraphScale scale = graphScale(table);
        // These settings go into the shared reportCardConfig, which is copied for each card below,
        // so each job keeps the values of its own card.
        setCard("dataFile", fileOfTable(card.table));
        setCard("reportType", card.alpha ? "alpha" : "A");
        setCard("reportLang", card.english ? "english" : "polish");
        setCard("reportGraphMaxVal", scale.maxVal);
        setCard("reportGraphTick", scale.tick);
        setCard("foteleLudzie", card.people ? "tak" : "");
        setCard("reportResultPrecision", std::to_string(resultDecimals(table.quantity)));
        MappingTable settings = reportCardConfig;
        // numerKarty goes only into the copy; the Polish and English cards of one table get the
        // same number.
        settings.insert_or_assign("numerKarty", MappingEntry{"", 0, 0, "numerKarty", numberOf(card)});
        jobs.push_back({card.name, card.title, std::move(settings), std::nullopt});
    }
    typeset_report_cards(std::move(jobs));
}

void ReverberationChamberReportGenerator::fill_missing_chapters() {}

} // namespace sonavel
