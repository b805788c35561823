/*
 * Typesets measurement report cards, either one engine run per card or, when oneRunPerDocument()
 * is false, in shared runs. A shared run typesets several cards into one PDF, which is then split
 * into one PDF per card. ReportCardRuns' constructor writes each card's settings file and queues
 * one run mixing all the cards. finish waits for the engine queue and places each run's cards
 * through place, which reads the run's ".pages" account and splits the PDF. Cards a mixed run left
 * out get one run per language; any card still not placed is typeset alone. The constructor must
 * come before finish, and finish acts only once.
 */
#include "core/report_card.h"

#include "core/document_names.h"
#include "core/engine_queue.h"
#include "core/loaders_and_exporters.h"
#include "core/typesetting.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/pdf_split.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <numeric>
#include <sstream>

namespace sonavel {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view cardDocument = "reportCardFramePL.tex";

// Every entry of a card's settings is written under its key, whatever its macro slot holds.
std::string settingsText(const std::string& settingsTemplate, const MappingTable& settings) {
    // Setting keys serve as macro names here, not entry.macro, so the template's \def lines are
    // named after the keys.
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
    // Overwrites any existing entry for the key, so the run's data file name replaces the card's
    // own dataFile setting.
    settings.insert_or_assign(key, MappingEntry{"", 0, 0, key, std::move(value)});
}

ReportDocument documentOf(const ReportCardJob& card, const std::string& report_path) {
    // A card with no title gets one derived from its file name.
    return {DocumentKind::ReportCard, card.title.empty() ? reportCardTitle(card.filename) : card.title,
            documentJobName(card.filename, report_path)};
}

// A card's data table where its settings name it, for a run of that card alone.
void writeCardData(const ReportCardJob& card, const fs::path& report) {
    // A card without a data table writes nothing.
    if (card.data)
        writeTextAtomic(report / settingOf(card.settings, "dataFile"), *card.data);
}

int pageNumber(std::string_view text) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Anything that is not wholly a decimal integer gives 0, which cardPages rejects because a
    // first page must be 1 or follow on from the line before.
    return error == std::errc{} && end == text.data() + text.size() ? number : 0;
}

// One card as a run accounted for it: its part of the run's PDF and the settings file it came from.
struct CardPart {
    PdfPart part;
    std::string settingsFile;
};

std::vector<std::string> tabFields(const std::string& line) {
    std::vector<std::string> fields;
    // There is always at least one field: an empty line gives one empty field, and "a\t\tb" gives
    // three.
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

// The run's account of the cards it typeset, one line each: first and last page, settings file,
// language, title, subject, keywords, author. Nothing unless the lines are whole and their pages follow on
// from the first.
std::optional<std::vector<CardPart>> cardPages(const fs::path& file) {
    // A missing file gives nothing; an empty file gives an empty list.
    const std::optional<std::string> text = tryReadFile(file);
    if (!text)
        return std::nullopt;
    std::vector<CardPart> parts;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> fields = tabFields(line);
        // A line with any other field count rejects the whole account.
        if (fields.size() != 8)
            return std::nullopt;
        const PdfInfo info{.title = pdfLiteralText(fields[4]),
                           .subject = pdfLiteralText(fields[5]),
                           .keywords = pdfLiteralText(fields[6]),
                           .author = pdfLiteralText(fields[7]),
                           .language = fields[3]};
        CardPart card{{pageNumber(fields[0]), pageNumber(fields[1]), {}, info}, fields[2]};
        // For example, pages 1–2 then 3–5 pass; a second line starting at 4 rejects the account.
        const int expectedFirst = parts.empty() ? 1 : parts.back().part.lastPage + 1;
        if (card.part.firstPage != expectedFirst || card.part.lastPage < card.part.firstPage)
            return std::nullopt;
        parts.push_back(std::move(card));
    }
    return parts;
}

// A card in a run of its own, from "reportCardConfig.tex", its terminal output in `log`.
void typesetOneCard(const ReportCardJob& card, const std::string& report_path,
                    const std::string& latex_files_path, const std::string& log) {
    logLine("Generowanie pliku konfiguracyjnego " + card.filename);
    // Each call overwrites reportCardConfig.tex with this card's settings before the engine is
    // started on it.
    writeTextAtomic(report_path + "reportCardConfig.tex",
                    settingsText(readText("latex/reportCardConfigBase.tex"), card.settings));
    logLine("Generowanie karty pomiarowej " + card.filename);
    typesetDocument(documentOf(card, report_path), latex_files_path, std::string(cardDocument), report_path,
                    log);
}

} // namespace

void generateReportCard(const std::string& filename, const MappingTable& report_card_config,
                        const std::string& report_path, const std::string& latex_files_path,
                        const std::string& title) {
    typesetOneCard({filename, title, report_card_config, std::nullopt}, report_path, latex_files_path,
                   "latexOut.log");
}

ReportCardRuns::ReportCardRuns(std::vector<ReportCardJob> cards, std::string report_path,
                               std::string latex_files_path)
    : cards_(std::move(cards)), report_path_(std::move(report_path)),
      latex_files_path_(std::move(latex_files_path)) {
    // In one-run-per-document mode, or with no cards, nothing is prepared here and finish does all
    // the work.
    if (oneRunPerDocument() || cards_.empty())
        return;
    const fs::path report(report_path_);
    settingsTemplate_ = readText("latex/reportCardConfigBase.tex");
    // Each card's settings (and data table) are files of their own for the runs.
    const std::string stem = temporaryJobName();
    // The stem is recorded in jobs_ so that removeTemporaryJobFiles can remove the per-card files
    // named after it.
    jobs_.push_back(stem);
    for (std::size_t index = 0; index < cards_.size(); ++index) {
        const ReportCardJob& card = cards_[index];
        // For example, the third card gets "<stem>-card3.tex" and, with data, "<stem>-card3.csv".
        const std::string name = stem + "-card" + std::to_string(index + 1);
        logLine("Generowanie pliku konfiguracyjnego " + card.filename);
        MappingTable settings = card.settings;
        if (card.data) {
            writeTextAtomic(report / (name + ".csv"), *card.data);
            setSetting(settings, "dataFile", name + ".csv");
        }
        writeTextAtomic(report / (name + ".tex"), settingsText(settingsTemplate_, settings));
        settingsFiles_.push_back(name + ".tex");
        logLine("Generowanie karty pomiarowej " + card.filename);
    }
    std::vector<std::size_t> all(cards_.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    // The first round puts every card in a single mixed run.
    runs_ = start(all, true);
}

std::vector<ReportCardRuns::Run> ReportCardRuns::start(const std::vector<std::size_t>& indexes, bool mixed) {
    const fs::path report(report_path_);
    std::vector<Run> runs;
    std::vector<std::string> languages;
    for (const std::size_t index : indexes) {
        // A mixed round gives every card the empty language, so all share one run; otherwise cards
        // are grouped by reportLang in order of first appearance, so languages pl, en, pl give
        // runs [0, 2] and [1].
        const std::string language = mixed ? "" : settingOf(cards_[index].settings, "reportLang");
        auto known = std::find(languages.begin(), languages.end(), language);
        if (known == languages.end()) {
            runs.push_back({{}, temporaryJobName()});
            jobs_.push_back(runs.back().job);
            known = languages.insert(languages.end(), language);
        }
        // A language's position equals its run's position, because both vectors grow together.
        runs[static_cast<std::size_t>(known - languages.begin())].cards.push_back(index);
    }
    for (std::size_t r = 0; r < runs.size(); ++r) {
        Run& run = runs[r];
        std::string list;
        std::string titles;
        for (const std::size_t index : run.cards) {
            // The ".cards" file lists the run's settings files, one per line.
            list += settingsFiles_[index] + "\n";
            titles += (titles.empty() ? "" : ", ") + documentOf(cards_[index], report_path_).title;
        }
        writeTextAtomic(report / (run.job + ".cards"), list);
        // The cards' runs go on beside the main reports' first runs, whose output is in latexOut.log and
        // latexOutEN.log: each run's terminal output has a log of its own.
        const std::string log = "latexOutKarty" + (r == 0 ? std::string() : std::to_string(r + 1)) + ".log";
        run.task =
            engineQueue().add({DocumentKind::ReportCard, titles,
                               EngineJob{latex_files_path_, std::string(cardDocument), report, run.job}, 1,
                               report / log, false});
    }
    return runs;
}

std::optional<std::vector<std::size_t>> ReportCardRuns::place(const Run& run) {
    const fs::path report(report_path_);
    const fs::path pdf = report / (run.job + ".pdf");
    // A failed engine task, a missing or broken page account, an incomplete PDF or a failed split
    // all fail the whole run.
    if (!engineQueue().task(run.task).failure.empty())
        return std::nullopt;
    std::optional<std::vector<CardPart>> parts = cardPages(report / (run.job + ".pages"));
    if (!parts || (!parts->empty() && !isCompletePdf(pdf)))
        return std::nullopt;
    std::vector<std::size_t> placed;
    std::vector<PdfPart> pdfParts;
    for (CardPart& card : *parts) {
        const auto index = std::find_if(run.cards.begin(), run.cards.end(), [&](std::size_t i) {
            return settingsFiles_[i] == card.settingsFile;
        });
        // A settings file that is not in this run, or is listed twice, rejects the run.
        if (index == run.cards.end() || std::find(placed.begin(), placed.end(), *index) != placed.end())
            return std::nullopt;
        placed.push_back(*index);
        // Each part is named after its settings file's stem, such as "<stem>-card2.pdf".
        card.part.path = report / (fs::path(card.settingsFile).stem().string() + ".pdf");
        pdfParts.push_back(std::move(card.part));
    }
    try {
        if (!pdfParts.empty())
            splitPdf(pdf, pdfParts);
    } catch (const FileError& error) {
        logLine(std::string("Uwaga: ") + error.what());
        return std::nullopt;
    }
    // Every part is checked before any is placed, so a run places either all the cards it
    // accounted for or none.
    for (const PdfPart& part : pdfParts)
        if (!isCompletePdf(part.path))
            return std::nullopt;
    for (std::size_t k = 0; k < pdfParts.size(); ++k) {
        // placed[k] matches pdfParts[k], because both were filled in the same loop.
        placeDocument(documentOf(cards_[placed[k]], report_path_), pdfParts[k].path, report);
        typesettingProgress().end(DocumentKind::ReportCard);
    }
    // Cards the account did not mention come back for another round: run [0, 1, 2] with an account
    // for 0 and 2 returns [1].
    std::vector<std::size_t> leftOut;
    for (const std::size_t index : run.cards)
        if (std::find(placed.begin(), placed.end(), index) == placed.end())
            leftOut.push_back(index);
    return leftOut;
}

void ReportCardRuns::finish() {
    if (finished_)
        return;
    finished_ = true;
    const fs::path report(report_path_);
    if (oneRunPerDocument()) {
        for (const ReportCardJob& card : cards_) {
            writeCardData(card, report);
            generateReportCard(card.filename, card.settings, report_path_, latex_files_path_, card.title);
        }
        return;
    }
    if (cards_.empty())
        return;
    std::vector<std::size_t> again;
    // At most two rounds: the mixed run, then per-language runs for what it left out; the second
    // round queues nothing new.
    for (bool mixed = true; !runs_.empty(); mixed = false) {
        std::vector<EngineQueue::Id> tasks;
        for (const Run& run : runs_)
            tasks.push_back(run.task);
        // Waits for every run of the round before placing any.
        engineQueue().wait(tasks);
        std::vector<std::size_t> leftOut;
        for (const Run& run : runs_) {
            const auto left = place(run);
            if (!left) {
                const EngineTask& task = engineQueue().task(run.task);
                logLine("Wspólne składanie kart \"" + task.title + "\" nie powiodło się" +
                        (task.failure.empty() ? "" : " (" + task.failure + ")") + ", składam je po jednej");
                // Every card of a failed run is typeset alone afterwards.
                again.insert(again.end(), run.cards.begin(), run.cards.end());
            } else {
                leftOut.insert(leftOut.end(), left->begin(), left->end());
            }
        }
        // What the run of all left out gets a run of its language; what that leaves out, one per card.
        runs_.clear();
        if (mixed && !leftOut.empty()) {
            std::string titles;
            for (const std::size_t index : leftOut)
                titles += (titles.empty() ? "" : ", ") + documentOf(cards_[index], report_path_).title;
            logLine("Nagłówek strony ma w języku kart \"" + titles +
                    "\" inną wysokość niż w pierwszej karcie: składam je osobno");
            runs_ = start(leftOut, false);
        }
        if (!mixed)
            again.insert(again.end(), leftOut.begin(), leftOut.end());
    }
    // The shared runs' files are removed before the single runs, which use reportCardConfig.tex
    // instead.
    removeTemporaryJobFiles(report, jobs_);

    // One card per run names the card that fails.
    std::sort(again.begin(), again.end());
    for (const std::size_t index : again) {
        const ReportCardJob& card = cards_[index];
        writeCardData(card, report);
        typesetOneCard(card, report_path_, latex_files_path_, "latexOutKarty.log");
    }
    // Unless the last card was the last one typeset alone, its settings and data table are written
    // again, so reportCardConfig.tex always ends up holding the last card's settings.
    if (again.empty() || again.back() != cards_.size() - 1) {
        writeTextAtomic(report / "reportCardConfig.tex",
                        settingsText(settingsTemplate_, cards_.back().settings));
        writeCardData(cards_.back(), report);
    }
}

void generateReportCards(std::vector<ReportCardJob> cards, const std::string& report_path,
                         const std::string& latex_files_path) {
    // The constructor queues the shared runs and finish waits for them and completes the rest.
    ReportCardRuns runs(std::move(cards), report_path, latex_files_path);
    runs.finish();
}

} // namespace sonavel
