/*
 * Builds the text pieces of the impedance tube report: a sample's card data table, card job names,
 * the chapter that includes every card PDF, the figure chapter, and the card's temperature and
 * humidity texts. Both chapter builders take a LaTeX template from the caller. They copy it once
 * per sample, and the card chapter does so once per chosen language. The two local replacers fill
 * each copy, and every inserted value passes through texLiteral first.
 */
#include "core/document_names.h"
#include "core/text_rules.h"
#include "tube/report_stage.h"
#include "tube/sample_loading.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

namespace sonavel {
namespace {

// Every placeholder of the list, in one pass from the left: where several start at one place, the
// earlier of the list wins; inserted texts are not searched again.
std::string replacePlaceholders(std::string_view text,
                                const std::array<std::pair<std::string_view, std::string>, 4>& values) {
    // For example, with "numerProbki" mapped to "3", the text "Rys. numerProbki" becomes "Rys. 3".
    // Characters matching no placeholder are copied one byte at a time.
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        bool replaced = false;
        for (const auto& [placeholder, value] : values) {
            if (text.substr(at, placeholder.size()) == placeholder) {
                out += value;
                at += placeholder.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += text[at++];
    }
    return out;
}

// "karta", one character that is not a line feed (a code point, which may take several bytes),
// "pdf": every non-overlapping match from the left is replaced by `fileName`.
std::string replaceCardFileName(std::string_view text, std::string_view fileName) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        // The bounds check makes sure some character follows "karta". firstCodePoints gives that
        // character's byte length, so a multi-byte character is stepped over whole. For example,
        // "{karta.pdf}" becomes "{" + fileName + "}".
        if (text.substr(at, 5) == "karta" && at + 5 < text.size() && text[at + 5] != '\n') {
            const std::size_t wildcard = firstCodePoints(text.substr(at + 5), 1).size();
            if (text.substr(at + 5 + wildcard, 3) == "pdf") {
                out += fileName;
                at += 5 + wildcard + 3;
                continue;
            }
        }
        out += text[at++];
    }
    return out;
}

} // namespace

// Each line holds a frequency and an absorption value, followed by both impedance parts when the
// sample has any impedance. frequency, and impedance when it is present, must hold at least as
// many entries as absorption.
std::string reportCardDataTable(const measurement& sample) {
    std::string table;
    const bool withImpedance = !sample.impedance.empty();
    for (std::size_t i = 0; i < sample.absorption.size(); ++i) {
        table += sample.frequency[i] + " " + sample.absorption[i];
        if (withImpedance)
            table += " " + sample.impedance[i].first + " " + sample.impedance[i].second;
        table += '\n';
    }
    return table;
}

// For example, basename "S1" in English gives "reportCardS1EN".
std::string reportCardJobName(const measurement& sample, bool english) {
    return "reportCard" + sample.basename + (english ? "EN" : "PL");
}

// For each sample, the Polish block comes before the English one. fittingFileStem shortens each
// job name to jobNameLimit before ".pdf" is added and the name is escaped.
std::string reportCardChapter(std::string_view cardTemplate, const std::vector<measurement>& samples,
                              bool polish, bool english, std::size_t jobNameLimit) {
    const auto block = [&](const measurement& sample, bool inEnglish) {
        const std::string fileName =
            fittingFileStem(reportCardJobName(sample, inEnglish), jobNameLimit) + ".pdf";
        return replaceCardFileName(cardTemplate, texLiteral(fileName)) + "\n\n";
    };
    std::string chapter;
    for (const auto& sample : samples) {
        if (polish)
            chapter += block(sample, false);
        if (english)
            chapter += block(sample, true);
    }
    return chapter;
}

std::string imageChapter(std::string_view figureTemplate, const std::vector<measurement>& samples) {
    std::string chapter;
    // Numbering starts at 1. Odd figures open with \noindent and even ones close with vertical
    // space, so figures are set in pairs: 1 and 2, then 3 and 4.
    int number = 1;
    for (const auto& sample : samples) {
        if (number % 2 == 1)
            chapter += "\\noindent \n";
        chapter += replacePlaceholders(figureTemplate, {{{"obrazek", texLiteral(sample.image)},
                                                         {"numerProbki", std::to_string(number)},
                                                         {"nazwaProbki", texLiteral(sample.name)},
                                                         {"gruboscProbki", texLiteral(sample.thickness)}}}) +
                   "\n";
        if (number % 2 == 0)
            chapter += "\n \\vspace{2em} \n";
        ++number;
    }
    return chapter;
}

std::string cardTemperature(std::string_view value) {
    // Keeps the first two code points: "23.4" becomes "23".
    return firstCodePoints(value, 2);
}

// The whole text must parse as one finite number. "0.45" gives 45 and then "45". "45%" fails
// because parsing stops before the "%", and empty text fails too.
std::optional<std::string> humidityPercent(std::string_view value) {
    double fraction = 0.0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, fraction);
    if (value.empty() || error != std::errc{} || stop != end || !std::isfinite(fraction))
        return std::nullopt;
    return fixedText(fraction * 100, 0);
}

} // namespace sonavel
