/*
 * Implements the impedance tube kind's report generator on top of BaseReportGenerator. The
 * constructors bind the process-wide mapping tables and the LaTeX folder.
 * load_data_from_spreadsheets opens the results workbook and the tube export, loads the samples
 * and tables, checks them, and checks the export's setup. build_data_tables_and_report_cards
 * writes each sample's data and queues its cards, and fill_missing_chapters writes the card and
 * figure chapters. Both later steps read `results` through value(), so they must run after it is
 * set. reportCardConfig and reportDetails are changed in place along the way.
 */
#include "tube/report_stage.h"

#include "core/document_names.h"
#include "core/loaders_and_exporters.h"
#include "platform/application_folder.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/stage_end.h"
#include "tube/export_setup.h"
#include "tube/sample_conditions.h"
#include "tube/sample_loading.h"

#include <filesystem>
#include <system_error>

namespace sonavel {
namespace fs = std::filesystem;

namespace {

// Whether the tube size names one of the three tubes; the cards test "Small" before "Combined".
const char* tubeWord(std::string_view tubeSize) {
    // The first word found wins, in this order. A size naming none returns nullptr, and
    // applyCardSettings then leaves xTickNo and tubeSize as they were.
    for (const char* word : {"Large", "Small", "Combined"})
        if (tubeSize.find(word) != std::string_view::npos)
            return word;
    return nullptr;
}

// Every word other than "Large" and "Small", which means "Combined" here, gets 21, the same as
// reportCardConfig's default.
const char* xTicksOf(std::string_view word) {
    if (word == "Large")
        return "15";
    if (word == "Small")
        return "11";
    return "21";
}

} // namespace

std::string impedanceTubeLatexFolder() {
    // The trailing slash lets callers append file names directly.
    return (applicationFolder() / "reports" / "impedanceTubeAbs" / "latex").string() + "/";
}

// Every generator built this way shares the same process-wide tables.
ImpedanceTubeReportGenerator::ImpedanceTubeReportGenerator()
    : ImpedanceTubeReportGenerator(impedanceTubeMappings(), impedanceTubeLatexFolder()) {}

ImpedanceTubeReportGenerator::ImpedanceTubeReportGenerator(ImpedanceTubeMappings& tables,
                                                           std::string latexFolder)
    : BaseReportGenerator(tables.definitionsConfig, tables.reportConfig, tables.reportCardConfig,
                          tables.dbConfig) {
    path2latexFiles = std::move(latexFolder);
    // Replaces the base class's details with the kind's table, which includes the export setup
    // entries.
    reportDetails = impedanceTubeReportDetails();
}

MappingTable impedanceTubeReportDetails() {
    MappingTable table = commonReportDetails();
    // The description's English twin stands right under it (DANE B8).
    table.emplace("opisUstrojuEN", MappingEntry{"DANE", 7, 1, "opisUstrojuEN", ""});
    // The five export setup entries stay empty until checkTubeSetup fills them.
    table.merge(exportSetupDetails());
    return table;
}

const std::vector<EnglishTwin>& tubeEnglishTwins() {
    // Each English key is paired with its Polish counterpart; warn_about_english takes this list.
    static const std::vector<EnglishTwin> twins = {
        {"tytulOpracowaniaEN", "tytulOpracowania"},
        {"tytulOpracowaniaCdEn", "tytulOpracowaniaCd"},
        {"opisUstrojuEN", "opisUstroju"},
        {"dataOkladkaEN", "dataOkladka"},
        {"stanProbekEN", "stanProbek"},
        {"odstepstwaEN", "odstepstwa"},
    };
    return twins;
}

void ImpedanceTubeReportGenerator::ask_for_input_files() {
    // The folder of the first file is saved as the last path. It is also the start folder for the
    // second chooser and the base for the report folder.
    filename_csv = chooseFile("Arkusz kalkulacyjny - dane", "*.xlsm", readLastPath(lastPathFileName));
    const std::string folder = folderOf(filename_csv);
    writeFileAtomic(lastPathFileName, folder);
    filename_csv_data = chooseFile("Arkusz kalkulacyjny - wyniki", "*.xls", folder);
    report_path = prepareReportFolder(folder);
}

// This kind has no values to preset.
void ImpedanceTubeReportGenerator::set_known_dict_values() {}

std::vector<measurement> ImpedanceTubeReportGenerator::load_sample_results(bool skip_photos) {
    // The export workbook must already be open, or the stage ends with a StageError.
    if (!book_data)
        throw StageError("arkusz z wynikami rury impedancyjnej nie został otwarty");
    return loadSampleResults(*book_data, skip_photos);
}

void ImpedanceTubeReportGenerator::load_data_from_spreadsheets() {
    book_main = openWorkbook(filename_csv);
    book_data = openWorkbook(filename_csv_data);
    // Before the photo choosers and confirmations: an approver the profile does not know ends the stage
    // before the operator has answered anything.
    load_report_details(*book_main);
    results = load_sample_results();
    // These calls omit the false that the database stage passes, so here the values are loaded for
    // the TeX documents.
    loadXlsData(*book_main, definitionsConfig);
    loadXlsData(*book_main, reportConfig);
    loadXlsData(*book_data, reportCardConfig);
    for (const MappingTable* table : {&definitionsConfig, &reportConfig})
        checkMappedCells(*book_main, *table, impedanceTubeNumberEntries());
    checkMappedCells(*book_data, reportCardConfig, impedanceTubeNumberEntries());
    // Needs `results`, which is loaded above. Its warnings go to the operator, while its details,
    // keyed by basename, feed the cards.
    SampleTable table = readSampleTable(*book_main, *results);
    sample_details = std::move(table.byBasename);
    for (const std::string& warning : table.warnings)
        warn(warning);
    // Needs `results` and book_data set, and it runs after the tables have been loaded.
    checkTubeSetup();
    warn_about_english(tubeEnglishTwins(), filename_csv,
                       !tableValue(reportConfig, "reportConfig", "kartyEN").empty());
}

void ImpedanceTubeReportGenerator::checkTubeSetup() {
    const ExportSetup setup = readExportSetup(*book_data);
    const SetupCheck check = checkExportSetup(setup, *lab_profile, tubesUsed(*results), filename_csv_data);
    for (const std::string& note : check.notes)
        logLine(note);
    for (const std::string& warning : check.warnings)
        warn(warning);
    // The export's values go into reportDetails even where they differ from the profile, as the
    // warnings state.
    setExportSetupDetails(reportDetails, setup);
}

void ImpedanceTubeReportGenerator::fix_formatting() {
    // The temperature is cut to two code points, and the humidity fraction becomes a whole
    // percent. For example, "0.45" turns into "45". A humidity that is not a number ends the stage
    // and names the export file, sheet and cell.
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

// An English card first takes the full tube size, and the word found in it then overwrites that
// value. So the full size stays only on English cards whose size names no word, and Polish cards
// keep the previous value.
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

void addCardDetails(MappingTable& card, int number, const measurement& sample, const SampleDetails& details) {
    std::string negative;
    for (const std::string& band : sample.negative_absorption)
        negative += (negative.empty() ? "" : " ") + band;
    for (const auto& [key, value] :
         {std::pair<const char*, std::string>{"numerKarty", std::to_string(number)},
          {"oznaczenieProbki", details.labId},
          {"szczelinaPowietrzna", details.airGap},
          {"ujemneAlpha", negative}})
        card.insert_or_assign(key, MappingEntry{"", 0, 0, key, value});
}

// The main report shows each sample's tube, range and climate as its card shows them: the settings of
// the card to be typeset (added to `cards`), or of the card that would have been made when the job asked
// for none. The kind's own settings keep what the last card to be typeset set in them.
SampleConditions ImpedanceTubeReportGenerator::cardConditions(const measurement& sample, int number,
                                                              bool english,
                                                              std::vector<ReportCardJob>* cards) {
    // For a typeset card, the settings go into the shared reportCardConfig and are then copied.
    // Otherwise they are applied only to the copy, and reportCardConfig stays untouched.
    if (cards)
        applyCardSettings(reportCardConfig, sample, english);
    MappingTable card = reportCardConfig;
    if (!cards)
        applyCardSettings(card, sample, english);
    const auto details = sample_details.find(sample.basename);
    addCardDetails(card, number, sample, details == sample_details.end() ? SampleDetails{} : details->second);
    if (cards)
        cards->push_back({reportCardJobName(sample, english), "", card, reportCardDataTable(sample)});
    return sampleConditions(sample, card);
}

void ImpedanceTubeReportGenerator::build_data_tables_and_report_cards() {
    const bool polish = !tableValue(reportConfig, "reportConfig", "kartyPL").empty();
    const bool english = !tableValue(reportConfig, "reportConfig", "kartyEN").empty();
    const auto& samples = results.value();
    // The names are built in the same order the cards are queued: for each sample, Polish and then
    // English.
    std::vector<std::string> names;
    for (const auto& sample : samples)
        for (const bool inEnglish : {false, true})
            if (inEnglish ? english : polish)
                names.push_back(reportCardJobName(sample, inEnglish));
    announce_report_cards(names);
    std::vector<ReportCardJob> cards;
    std::vector<std::pair<SampleConditions, SampleConditions>> conditions;
    int number = 0;
    for (const auto& sample : samples) {
        ++number;
        // This file is rewritten for every sample, so after the loop it holds the last sample's
        // table. Each queued card carries its own copy of its table.
        writeTextAtomic(report_path + "reportCardData.csv", reportCardDataTable(sample));
        SampleConditions shownPolish = cardConditions(sample, number, false, polish ? &cards : nullptr);
        // Both languages share the card number, which starts at 1 for the first sample.
        SampleConditions shownEnglish = cardConditions(sample, number, true, english ? &cards : nullptr);
        conditions.emplace_back(std::move(shownPolish), std::move(shownEnglish));
    }
    typeset_report_cards(std::move(cards));
    // One row per sample, pairing the Polish and English conditions, written after the cards are
    // typeset.
    writeTextAtomic(report_path + sampleConditionsFile, sampleConditionsTable(conditions));
}

void ImpedanceTubeReportGenerator::fill_missing_chapters() {
    buildReportCardChapter();
    buildImageChapter();
}

void ImpedanceTubeReportGenerator::buildReportCardChapter() {
    // A non-empty kartyPL or kartyEN value means that language's cards are wanted, matching the
    // test in build_data_tables_and_report_cards.
    const std::string cardTemplate = readText("latex/04.KartyRaportoweBase.tex");
    const bool polish = !tableValue(reportConfig, "reportConfig", "kartyPL").empty();
    const bool english = !tableValue(reportConfig, "reportConfig", "kartyEN").empty();
    writeTextAtomic(
        report_path + "04.KartyRaportowe.tex",
        reportCardChapter(cardTemplate, results.value(), polish, english, jobNameLimit(report_path)));
}

void ImpedanceTubeReportGenerator::buildImageChapter() {
    // Writes the figure chapter, filled from the figure template, to figures.tex in the report
    // folder.
    writeTextAtomic(report_path + "figures.tex",
                    imageChapter(readText("latex/figuresBase.tex"), results.value()));
}

} // namespace sonavel
