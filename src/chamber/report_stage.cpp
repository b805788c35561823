#include "chamber/report_stage.h"

#include "chamber/job_files.h"
#include "chamber/result_check.h"
#include "chamber/result_tables.h"
#include "core/loaders_and_exporters.h"
#include "core/report_card.h"
#include "platform/application_folder.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/photo_check.h"
#include "platform/stage_end.h"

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

const char* fileOfTable(std::optional<BandTable> ReverbResults::*table) {
    for (const BandTableFile& entry : bandTableFiles)
        if (entry.table == table)
            return entry.file;
    throw std::logic_error("tabela wyników bez pliku danych");
}

// The chamber volume the report prints: the laboratory profile's, which the profile has checked as a
// positive number with a point.
std::optional<double> reportedChamberVolume(const std::optional<LabProfile>& profile) {
    if (!profile || !profile->chamber)
        return std::nullopt;
    const std::string& text = profile->chamber->volume;
    double value = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc{})
        return std::nullopt;
    return value;
}

} // namespace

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
}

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
    return (fs::path(folderOf(filename_csv)) / reverb_chamber::peoplePair.workbook).string();
}

void ReverberationChamberReportGenerator::ask_for_input_files() {
    filename_csv = chooseFile("Arkusz kalkulacyjny", "*.xlsm", readLastPath(lastPathFileName));
    const std::string folder = folderOf(filename_csv);
    writeFileAtomic(lastPathFileName, folder);
    filename_img = chooseFile("Zdjecie próbki", "*.jpg", folder);
    // Checked before anything is typeset: a photo the engine cannot use would fail every card.
    checkPhoto(filename_img);
    report_path = prepareReportFolder(folder);
}

void ReverberationChamberReportGenerator::checkLoadedCells(
    std::initializer_list<const MappingTable*> tables) const {
    static const std::set<std::string> noEntry;
    const std::set<std::string>& unused = flagSet("raportDLa") ? noEntry : reverberationChamberDlaEntries();
    for (const MappingTable* table : tables)
        checkMappedCells(*book, *table, reverberationChamberNumberEntries(), unused);
}

void ReverberationChamberReportGenerator::load_data_from_spreadsheets() {
    book = openWorkbook(filename_csv);
    loadXlsData(*book, definitionsConfig);
    loadXlsData(*book, reportConfig);
    checkLoadedCells({&definitionsConfig, &reportConfig});
    if (peopleMode()) {
        // Not having a photograph of the occupied seating is no reason to stop the report (a cancel
        // leaves it out), but one that was chosen must be usable.
        const FileRequest request{{"Zdjecie próbki z ludzmi", "*.jpg"}, "", readLastPath(lastPathFileName)};
        const std::string photo = dialogs().openFile(request);
        if (!photo.empty())
            checkPhoto(photo);
        tableValue(definitionsConfig, "definitionsConfig", "zdjecieZLudzmi") = photo;
    }
}

void ReverberationChamberReportGenerator::fix_formatting() {}

void ReverberationChamberReportGenerator::set_known_dict_values() {
    tableValue(definitionsConfig, "definitionsConfig", "zdjecieProbki") = filename_img;
}

ReverbResults ReverberationChamberReportGenerator::load_sample_results() {
    if (!book)
        book = openWorkbook(filename_csv);
    const bool people = peopleMode();
    std::optional<Workbook> peopleBook;
    const auto openPeopleBook = [&]() -> const Workbook& {
        if (!peopleBook) {
            const std::string path = peopleWorkbookPath();
            std::error_code error;
            if (!fs::is_regular_file(path, error)) {
                const MappingEntry& flag = reportConfig.at("fotele");
                throw StageError("nie znaleziono pliku " + path +
                                 " z wynikami pomiaru z ludźmi; jest potrzebny, "
                                 "bo w pliku " +
                                 filename_csv + ", arkusz \"" + flag.sheet + "\", komórka " +
                                 cellName(flag.row, flag.column) + " (fotele) jest wypełniona");
            }
            peopleBook = openWorkbook(path);
        }
        return *peopleBook;
    };
    ReverbResults tables;
    if (alphaWanted()) {
        tables.alpha_w = readAlphaWTable(*book);
        tables.alpha = readBandTable(*book, BandQuantity::AbsorptionCoefficient);
        if (people)
            tables.alpha_ludzie = readBandTable(openPeopleBook(), BandQuantity::AbsorptionCoefficient);
    }
    if (areaWanted()) {
        tables.a = readBandTable(*book, BandQuantity::AbsorptionArea);
        if (people)
            tables.a_ludzie = readBandTable(openPeopleBook(), BandQuantity::AbsorptionArea);
    }
    return tables;
}

void ReverberationChamberReportGenerator::export_results_as_csv() {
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
    results = load_sample_results();
    export_results_as_csv();
    check_results_against_measurements(filename_csv, *book, reportConfig, reportedChamberVolume(lab_profile));
    setCard("raportDLa", tableValue(reportConfig, "reportConfig", "raportDLa"));
    const auto wanted = [&](const CardSpec& card) {
        return flagSet(card.flag) && (!card.people || peopleMode());
    };
    std::vector<std::string> cards;
    for (const CardSpec& card : cardSpecs)
        if (wanted(card))
            cards.emplace_back(card.name);
    announce_report_cards(cards);
    for (const CardSpec& card : cardSpecs) {
        if (!wanted(card))
            continue;
        const BandTable& table = ((*results).*card.table).value();
        const GraphScale scale = graphScale(table);
        setCard("dataFile", fileOfTable(card.table));
        setCard("reportType", card.alpha ? "alpha" : "A");
        setCard("reportLang", card.english ? "english" : "polish");
        setCard("reportGraphMaxVal", scale.maxVal);
        setCard("reportGraphTick", scale.tick);
        setCard("foteleLudzie", card.people ? "tak" : "");
        setCard("reportResultPrecision", std::to_string(resultDecimals(table.quantity)));
        generateReportCard(card.name, reportCardConfig, report_path, path2latexFiles, card.title);
    }
}

void ReverberationChamberReportGenerator::fill_missing_chapters() {}

} // namespace sonavel
