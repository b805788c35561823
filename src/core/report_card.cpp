#include "core/report_card.h"

#include "core/document_names.h"
#include "core/loaders_and_exporters.h"
#include "core/typesetting.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/pdf_split.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <sstream>

namespace sonavel {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view cardDocument = "reportCardFramePL.tex";

// Every entry of a card's settings is written under its key, whatever its macro slot holds.
std::string settingsText(const std::string& settingsTemplate, const MappingTable& settings) {
    std::map<std::string, std::string> values;
    for (const auto& [key, entry] : settings)
        values[key] = entry.value;
    return replaceDefinitions(settingsTemplate, values);
}

std::string settingOf(const MappingTable& settings, const std::string& key) {
    const auto entry = settings.find(key);
    return entry == settings.end() ? std::string() : entry->second.value;
}

void setSetting(MappingTable& settings, const std::string& key, std::string value) {
    settings.insert_or_assign(key, MappingEntry{"", 0, 0, key, std::move(value)});
}

ReportDocument documentOf(const ReportCardJob& card, const std::string& report_path) {
    return {DocumentKind::ReportCard, card.title.empty() ? reportCardTitle(card.filename) : card.title,
            documentJobName(card.filename, report_path)};
}

// A card's data table where its settings name it, for a run of that card alone.
void writeCardData(const ReportCardJob& card, const fs::path& report) {
    if (card.data)
        writeTextAtomic(report / settingOf(card.settings, "dataFile"), *card.data);
}

int pageNumber(std::string_view text) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc{} && end == text.data() + text.size() ? number : 0;
}

// The run's account of its cards, one line each: first and last page, title, subject, keywords. Nothing
// unless it accounts for exactly `cards` cards on consecutive pages from the first.
std::optional<std::vector<PdfPart>> cardPages(const fs::path& file, std::size_t cards) {
    const std::optional<std::string> text = tryReadFile(file);
    if (!text)
        return std::nullopt;
    std::vector<PdfPart> parts;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        for (std::size_t start = 0;;) {
            const std::size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        if (fields.size() != 5)
            return std::nullopt;
        PdfPart part{pageNumber(fields[0]),
                     pageNumber(fields[1]),
                     {},
                     {pdfLiteralText(fields[2]), pdfLiteralText(fields[3]), pdfLiteralText(fields[4])}};
        const int expectedFirst = parts.empty() ? 1 : parts.back().lastPage + 1;
        if (part.firstPage != expectedFirst || part.lastPage < part.firstPage)
            return std::nullopt;
        parts.push_back(std::move(part));
    }
    if (parts.size() != cards)
        return std::nullopt;
    return parts;
}

// The cards of one language, typeset in one run.
struct CardRun {
    std::vector<std::size_t> cards; // indexes into the job's cards
    std::string job;                // the run's temporary job name
};

// Splits a run's PDF into its cards and moves each into place; whether the run accounted for every card.
bool placeCards(const CardRun& run, const EngineTask& task, const std::vector<ReportCardJob>& cards,
                const std::string& report_path) {
    const fs::path report(report_path);
    const fs::path pdf = report / (run.job + ".pdf");
    if (!task.failure.empty() || !isCompletePdf(pdf))
        return false;
    std::optional<std::vector<PdfPart>> parts = cardPages(report / (run.job + ".pages"), run.cards.size());
    if (!parts)
        return false;
    for (std::size_t k = 0; k < parts->size(); ++k)
        (*parts)[k].path = report / (run.job + "-" + std::to_string(k + 1) + ".pdf");
    try {
        splitPdf(pdf, *parts);
    } catch (const FileError& error) {
        logLine(std::string("Uwaga: ") + error.what());
        return false;
    }
    for (const PdfPart& part : *parts)
        if (!isCompletePdf(part.path))
            return false;
    for (std::size_t k = 0; k < parts->size(); ++k) {
        placeDocument(documentOf(cards[run.cards[k]], report_path), (*parts)[k].path, report);
        typesettingProgress().end(DocumentKind::ReportCard);
    }
    return true;
}

} // namespace

void generateReportCard(const std::string& filename, const MappingTable& report_card_config,
                        const std::string& report_path, const std::string& latex_files_path,
                        const std::string& title) {
    logLine("Generowanie pliku konfiguracyjnego " + filename);
    writeTextAtomic(report_path + "reportCardConfig.tex",
                    settingsText(readText("latex/reportCardConfigBase.tex"), report_card_config));
    logLine("Generowanie karty pomiarowej " + filename);
    const ReportCardJob card{filename, title, {}, std::nullopt};
    typesetDocuments({{documentOf(card, report_path), latex_files_path, std::string(cardDocument)}},
                     report_path);
}

void generateReportCards(const std::vector<ReportCardJob>& cards, const std::string& report_path,
                         const std::string& latex_files_path) {
    const fs::path report(report_path);
    if (oneRunPerDocument()) {
        for (const ReportCardJob& card : cards) {
            writeCardData(card, report);
            generateReportCard(card.filename, card.settings, report_path, latex_files_path, card.title);
        }
        return;
    }
    if (cards.empty())
        return;
    const std::string settingsTemplate = readText("latex/reportCardConfigBase.tex");

    // The cards of one language go into one run; each card's settings (and data) are files of its run.
    std::vector<CardRun> runs;
    std::vector<std::string> languages;
    std::vector<std::string> stems;
    for (const ReportCardJob& card : cards) {
        const std::string language = settingOf(card.settings, "reportLang");
        auto known = std::find(languages.begin(), languages.end(), language);
        if (known == languages.end()) {
            runs.push_back({{}, temporaryJobName()});
            known = languages.insert(languages.end(), language);
        }
        CardRun& run = runs[static_cast<std::size_t>(known - languages.begin())];
        run.cards.push_back(stems.size());
        stems.push_back(run.job + "-" + std::to_string(run.cards.size()));
    }
    for (std::size_t index = 0; index < cards.size(); ++index) {
        const ReportCardJob& card = cards[index];
        logLine("Generowanie pliku konfiguracyjnego " + card.filename);
        MappingTable settings = card.settings;
        if (card.data) {
            writeTextAtomic(report / (stems[index] + ".csv"), *card.data);
            setSetting(settings, "dataFile", stems[index] + ".csv");
        }
        writeTextAtomic(report / (stems[index] + ".tex"), settingsText(settingsTemplate, settings));
        logLine("Generowanie karty pomiarowej " + card.filename);
    }

    std::vector<EngineTask> tasks;
    for (const CardRun& run : runs) {
        std::string list;
        std::string titles;
        for (const std::size_t index : run.cards) {
            list += stems[index] + ".tex\n";
            titles += (titles.empty() ? "" : ", ") + documentOf(cards[index], report_path).title;
        }
        writeTextAtomic(report / (run.job + ".cards"), list);
        const std::string log =
            tasks.empty() ? "latexOut.log" : "latexOut" + std::to_string(tasks.size()) + ".log";
        tasks.push_back({DocumentKind::ReportCard, titles,
                         EngineJob{latex_files_path, std::string(cardDocument), report, run.job}, 1,
                         report / log, false});
    }
    runEngineTasks(tasks);

    std::vector<std::size_t> again;
    for (std::size_t r = 0; r < runs.size(); ++r)
        if (!placeCards(runs[r], tasks[r], cards, report_path)) {
            logLine("Wspólne składanie kart \"" + tasks[r].title + "\" nie powiodło się" +
                    (tasks[r].failure.empty() ? "" : " (" + tasks[r].failure + ")") +
                    ", składam je po jednej");
            again.insert(again.end(), runs[r].cards.begin(), runs[r].cards.end());
        }
    removeTemporaryJobFiles(report);

    // One card per run names the card that fails.
    std::sort(again.begin(), again.end());
    for (const std::size_t index : again) {
        const ReportCardJob& card = cards[index];
        writeCardData(card, report);
        generateReportCard(card.filename, card.settings, report_path, latex_files_path, card.title);
    }
    if (again.empty() || again.back() != cards.size() - 1) {
        writeTextAtomic(report / "reportCardConfig.tex",
                        settingsText(settingsTemplate, cards.back().settings));
        writeCardData(cards.back(), report);
    }
}

} // namespace sonavel
