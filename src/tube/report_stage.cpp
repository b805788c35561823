#include "tube/report_stage.h"

#include "core/document_names.h"
#include "core/loaders_and_exporters.h"
#include "core/report_card.h"
#include "platform/application_folder.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/stage_end.h"
#include "tube/sample_conditions.h"
#include "tube/sample_loading.h"

#include <filesystem>
#include <system_error>

namespace sonavel {
namespace fs = std::filesystem;

namespace {

// Whether the tube size names one of the three tubes; the cards test "Small" before "Combined".
const char* tubeWord(std::string_view tubeSize) {
    for (const char* word : {"Large", "Small", "Combined"})
        if (tubeSize.find(word) != std::string_view::npos)
            return word;
    return nullptr;
}

const char* xTicksOf(std::string_view word) {
    if (word == "Large")
        return "15";
    if (word == "Small")
        return "11";
    return "21";
}

} // namespace

std::string impedanceTubeLatexFolder() {
    return (applicationFolder() / "reports" / "impedanceTubeAbs" / "latex").string() + "/";
}

ImpedanceTubeReportGenerator::ImpedanceTubeReportGenerator()
    : ImpedanceTubeReportGenerator(impedanceTubeMappings(), impedanceTubeLatexFolder()) {}

ImpedanceTubeReportGenerator::ImpedanceTubeReportGenerator(ImpedanceTubeMappings& tables,
                                                           std::string latexFolder)
    : BaseReportGenerator(tables.definitionsConfig, tables.reportConfig, tables.reportCardConfig,
                          tables.dbConfig) {
    path2latexFiles = std::move(latexFolder);
}

void ImpedanceTubeReportGenerator::ask_for_input_files() {
    filename_csv = chooseFile("Arkusz kalkulacyjny - dane", "*.xlsm", readLastPath(lastPathFileName));
    const std::string folder = folderOf(filename_csv);
    writeFileAtomic(lastPathFileName, folder);
    filename_csv_data = chooseFile("Arkusz kalkulacyjny - wyniki", "*.xls", folder);
    report_path = prepareReportFolder(folder);
}

void ImpedanceTubeReportGenerator::set_known_dict_values() {}

std::vector<measurement> ImpedanceTubeReportGenerator::load_sample_results(bool skip_photos) {
    if (!book_data)
        throw StageError("arkusz z wynikami rury impedancyjnej nie został otwarty");
    return loadSampleResults(*book_data, skip_photos);
}

void ImpedanceTubeReportGenerator::load_data_from_spreadsheets() {
    book_main = openWorkbook(filename_csv);
    book_data = openWorkbook(filename_csv_data);
    results = load_sample_results();
    loadXlsData(*book_main, definitionsConfig);
    loadXlsData(*book_main, reportConfig);
    loadXlsData(*book_data, reportCardConfig);
    for (const MappingTable* table : {&definitionsConfig, &reportConfig})
        checkMappedCells(*book_main, *table, impedanceTubeNumberEntries());
    checkMappedCells(*book_data, reportCardConfig, impedanceTubeNumberEntries());
}

void ImpedanceTubeReportGenerator::fix_formatting() {
    std::string& temperature = tableValue(reportCardConfig, "reportCardConfig", "temperatura");
    temperature = cardTemperature(temperature);
    std::string& humidity = tableValue(reportCardConfig, "reportCardConfig", "wilgotnosc");
    const auto percent = humidityPercent(humidity);
    if (!percent) {
        const MappingEntry& entry = reportCardConfig.at("wilgotnosc");
        throw StageError("Wilgotność \"" + humidity + "\" nie jest liczbą (plik " + filename_csv_data +
                         ", arkusz \"" + entry.sheet + "\", komórka " + cellName(entry.row, entry.column) +
                         "); wpisz ją jako ułamek, np. 0.45");
    }
    humidity = *percent;
}

void applyCardSettings(MappingTable& card, const measurement& sample, bool english) {
    const auto set = [&](const std::string& key, const std::string& value) {
        tableValue(card, "reportCardConfig", key) = value;
    };
    set("dataFile", "reportCardData.csv");
    set("nazwaUstroju", english ? sample.name_en : sample.name);
    set("gruboscProbki", sample.thickness);
    set("zdjecieProbki", sample.image);
    set("reportLang", english ? "english" : "polish");
    // Without impedance data the type stays as an earlier sample left it.
    if (!sample.impedance.empty())
        set("reportType", "alpha_imp_tube");
    if (english)
        set("tubeSize", sample.tube_size);
    if (const char* word = tubeWord(sample.tube_size)) {
        set("xTickNo", xTicksOf(word));
        set("tubeSize", word);
    }
}

void ImpedanceTubeReportGenerator::makeCard(const measurement& sample, bool english) {
    applyCardSettings(reportCardConfig, sample, english);
    generateReportCard(reportCardJobName(sample, english), reportCardConfig, report_path, path2latexFiles);
}

// The main report shows each sample's tube, range and climate as its card shows them: the settings of
// the card just typeset, or of the card that would have been made when the job asked for none.
SampleConditions ImpedanceTubeReportGenerator::cardConditions(const measurement& sample, bool english,
                                                              bool typeset) {
    if (typeset) {
        makeCard(sample, english);
        return sampleConditions(sample, reportCardConfig);
    }
    MappingTable card = reportCardConfig;
    applyCardSettings(card, sample, english);
    return sampleConditions(sample, card);
}

void ImpedanceTubeReportGenerator::build_data_tables_and_report_cards() {
    const bool polish = !tableValue(reportConfig, "reportConfig", "kartyPL").empty();
    const bool english = !tableValue(reportConfig, "reportConfig", "kartyEN").empty();
    const auto& samples = results.value();
    std::vector<std::string> cards;
    for (const auto& sample : samples)
        for (const bool inEnglish : {false, true})
            if (inEnglish ? english : polish)
                cards.push_back(reportCardJobName(sample, inEnglish));
    announce_report_cards(cards);
    std::vector<std::pair<SampleConditions, SampleConditions>> conditions;
    for (const auto& sample : samples) {
        writeTextAtomic(report_path + "reportCardData.csv", reportCardDataTable(sample));
        SampleConditions shownPolish = cardConditions(sample, false, polish);
        SampleConditions shownEnglish = cardConditions(sample, true, english);
        conditions.emplace_back(std::move(shownPolish), std::move(shownEnglish));
    }
    writeTextAtomic(report_path + sampleConditionsFile, sampleConditionsTable(conditions));
}

void ImpedanceTubeReportGenerator::fill_missing_chapters() {
    buildReportCardChapter();
    buildImageChapter();
}

void ImpedanceTubeReportGenerator::buildReportCardChapter() {
    const std::string cardTemplate = readText("latex/04.KartyRaportoweBase.tex");
    const bool polish = !tableValue(reportConfig, "reportConfig", "kartyPL").empty();
    const bool english = !tableValue(reportConfig, "reportConfig", "kartyEN").empty();
    writeTextAtomic(
        report_path + "04.KartyRaportowe.tex",
        reportCardChapter(cardTemplate, results.value(), polish, english, jobNameLimit(report_path)));
}

void ImpedanceTubeReportGenerator::buildImageChapter() {
    writeTextAtomic(report_path + "figures.tex",
                    imageChapter(readText("latex/figuresBase.tex"), results.value()));
}

} // namespace sonavel
