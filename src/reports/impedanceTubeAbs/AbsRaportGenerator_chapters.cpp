/*
 * Builds LaTeX text for the impedance-tube absorption report from measurement samples. It produces
 * a data table of frequency, absorption and optional impedance per sample; a report-card chapter
 * made by substituting each sample's card PDF name into a template; and a figure chapter that
 * fills a figure template per sample and lays figures out two to a row. It also formats
 * temperature and humidity for the card. The helpers work on raw text, so the templates'
 * placeholder words must not occur elsewhere in them.
 */
#include "reports/impedanceTubeAbs/AbsRaportGenerator.h"
#include "reports/impedanceTubeAbs/AbsRaportGenerator_samples.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace sonavel {
namespace {

// The search resumes after the inserted text, so a replacement that contains `from` is not
// rescanned. For example, "a" to "aa" on "a" gives "aa" and stops.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// "karta", one character that is not a line feed (a code point, which may take several bytes),
// "pdf": every non-overlapping match from the left is replaced by `fileName`.
std::string replaceCardFileName(std::string_view text, std::string_view fileName) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        // "karta" must be followed by at least one character other than a line feed. "karta_pdf"
        // and "kartaąpdf" both match, while "kartapdf" does not, because 'p' is taken as the
        // wildcard.
        if (text.substr(at, 5) == "karta" && at + 5 < text.size() && text[at + 5] != '\n') {
            const std::size_t wildcard = firstCodePoints(text.substr(at + 5), 1).size();
            if (text.substr(at + 5 + wildcard, 3) == "pdf") {
                out += fileName;
                at += 5 + wildcard + 3;
                continue;
            }
        }
        // With no match, one byte is copied and the scan moves on by one byte.
        out += text[at++];
    }
    return out;
}

} // namespace

// There is one line per absorption value; frequency (and impedance, when it is non-empty) must
// have at least as many entries.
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

// Per sample, the Polish card comes before the English one, each followed by a blank line; with
// both flags false the chapter is empty.
std::string reportCardChapter(std::string_view cardTemplate, const std::vector<measurement>& samples,
                              bool polish, bool english) {
    std::string chapter;
    for (const auto& sample : samples) {
        if (polish)
            chapter += replaceCardFileName(cardTemplate, "reportCard" + sample.basename + "PL.pdf") + "\n\n";
        if (english)
            chapter += replaceCardFileName(cardTemplate, "reportCard" + sample.basename + "EN.pdf") + "\n\n";
    }
    return chapter;
}

// Figures are numbered from 1. An odd number opens a row with \noindent and an even one closes it
// with vertical space, so figures pair up two to a row.
std::string imageChapter(std::string_view figureTemplate, const std::vector<measurement>& samples) {
    std::string chapter;
    int number = 1;
    for (const auto& sample : samples) {
        if (number % 2 == 1)
            chapter += "\\noindent \n";
        std::string figure(figureTemplate);
        replaceAll(figure, "obrazek", sample.image);
        replaceAll(figure, "numerProbki", std::to_string(number));
        replaceAll(figure, "nazwaProbki", sample.name);
        replaceAll(figure, "gruboscProbki", sample.thickness);
        chapter += figure + "\n";
        if (number % 2 == 0)
            chapter += "\n \\vspace{2em} \n";
        ++number;
    }
    return chapter;
}

// Keeps the first two code points: "21.5" gives "21".
std::string cardTemperature(std::string_view value) {
    return firstCodePoints(value, 2);
}

// Takes a fraction and prints it as a whole percentage: "0.45" gives "45". Empty text, trailing
// characters, a leading '+' or space, and infinities or NaN all give nullopt.
std::optional<std::string> humidityPercent(std::string_view value) {
    double fraction = 0.0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, fraction);
    if (value.empty() || error != std::errc{} || stop != end || !std::isfinite(fraction))
        return std::nullopt;
    return fixedText(fraction * 100, 0);
}

} // namespace sonavel
