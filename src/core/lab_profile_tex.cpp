/*
 * Turns a LabProfile into "labProfile.tex", a list of TeX macro definitions, and copies its images
 * beside it. labText escapes each profile text so that TeX prints it literally. group, def, word,
 * tied and tiedWord wrap escaped texts into \def and \slowo lines, which labProfileTex assembles
 * together with the issue date, the tubes and the instruments. writeLabProfileTex creates the
 * image folder, copies the logo and mark under the names imageName gives them, then writes the TeX
 * file. issueDateToday supplies the date from the clock or from SOURCE_DATE_EPOCH.
 */
#include "core/lab_profile_tex.h"

#include "core/lab_equipment.h"
#include "platform/files.h"
#include "platform/text_decoding.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <ctime>

namespace sonavel {
namespace fs = std::filesystem;

namespace {

// Letters and signs that a laboratory writes in its texts (αw, DLα, ≤ 0,05) but the reports' text font
// lacks: they are typeset as mathematics.
std::string_view mathSymbol(std::string_view character) {
    // Looked up as whole UTF-8 characters, one by one; both "∆" and "Δ" give \Delta.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 39> symbols = {{
        {"α", "\\alpha"},  {"β", "\\beta"},       {"γ", "\\gamma"},
        {"δ", "\\delta"},  {"ε", "\\varepsilon"}, {"ζ", "\\zeta"},
        {"η", "\\eta"},    {"θ", "\\theta"},      {"κ", "\\kappa"},
        {"λ", "\\lambda"}, {"μ", "\\mu"},         {"ν", "\\nu"},
        {"ξ", "\\xi"},     {"π", "\\pi"},         {"ρ", "\\rho"},
        {"σ", "\\sigma"},  {"τ", "\\tau"},        {"φ", "\\varphi"},
        {"χ", "\\chi"},    {"ψ", "\\psi"},        {"ω", "\\omega"},
        {"Γ", "\\Gamma"},  {"Δ", "\\Delta"},      {"Θ", "\\Theta"},
        {"Λ", "\\Lambda"}, {"Π", "\\Pi"},         {"Σ", "\\Sigma"},
        {"Φ", "\\Phi"},    {"Ψ", "\\Psi"},        {"Ω", "\\Omega"},
        {"≤", "\\leq"},    {"≥", "\\geq"},        {"≈", "\\approx"},
        {"≠", "\\neq"},    {"∞", "\\infty"},      {"√", "\\surd"},
        {"∆", "\\Delta"},  {"′", "{}^{\\prime}"}, {"″", "{}^{\\prime\\prime}"},
    }};
    for (const auto& [letter, math] : symbols)
        if (letter == character)
            return math;
    // An empty view tells labText to copy the character's bytes unchanged.
    return {};
}

std::size_t characterLength(unsigned char lead) {
    // The length comes from the lead byte alone; a stray continuation byte (0x80–0xBF) counts as 1
    // and is copied through the default branch of labText.
    return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

} // namespace

// The profile's texts are the laboratory's words, never TeX: every character that TeX would read as
// an instruction is printed as itself.
std::string labText(std::string_view text) {
    std::string out;
    // Reserves an eighth more for escapes; this is only a capacity hint.
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size();) {
        // min clips a sequence cut off at the end of the text so that substr never reaches past
        // it.
        const std::size_t length =
            std::min(characterLength(static_cast<unsigned char>(text[i])), text.size() - i);
        if (length > 1) {
            const std::string_view character = text.substr(i, length);
            // For example, "α" becomes "\ensuremath{\alpha}", which typesets in both text and math
            // mode.
            if (const std::string_view math = mathSymbol(character); !math.empty())
                out += "\\ensuremath{" + std::string(math) + "}";
            else
                out += character;
            i += length;
            continue;
        }
        const char c = text[i++];
        switch (c) {
        case '\n':
            // TeX's "\\" forces a line break, so a multi-line profile value keeps its lines.
            out += "\\\\";
            break;
        case '\\':
            // Backslash, caret and tilde need text commands, because "\\", "\^" and "\~" mean
            // other things in TeX; the trailing {} keeps a following blank from being swallowed.
            out += "\\textbackslash{}";
            break;
        case '^':
            out += "\\textasciicircum{}";
            break;
        case '~':
            out += "\\textasciitilde{}";
            break;
        case '{':
        case '}':
        case '#':
        case '$':
        case '%':
        case '&':
        case '_':
            // The remaining special characters print as themselves after a backslash.
            out += '\\';
            out += c;
            break;
        default:
            out += c;
        }
    }
    return out;
}

namespace {

std::string group(std::string_view text) {
    return "{" + labText(text) + "}";
}

std::string def(std::string_view name, std::string_view value) {
    // For example, def("labPhone", "12 345") gives "\def\labPhone{12 345}" and a newline.
    return "\\def\\" + std::string(name) + group(value) + "\n";
}

std::string word(std::string_view name, const BilingualText& text) {
    // The Polish form comes first, then the English one, each escaped in its own group.
    return "\\slowo\\" + std::string(name) + group(text.polish) + group(text.english) + "\n";
}

// A designation that must not break across lines (a standard with its edition, an accreditation
// number): its blanks become ties.
std::string tied(std::string_view text) {
    std::string out = labText(text);
    // Runs after escaping, so each '~' it inserts is a tie; a tilde in the text has already become
    // \textasciitilde{}, which holds no blank. For example, "PN-EN ISO 354" becomes
    // "{PN-EN~ISO~354}".
    std::replace(out.begin(), out.end(), ' ', '~');
    return "{" + out + "}";
}

std::string tiedWord(std::string_view name, const BilingualText& text) {
    return "\\slowo\\" + std::string(name) + tied(text.polish) + tied(text.english) + "\n";
}

std::string words(const std::vector<std::string>& list) {
    std::string out;
    // Joins with single blanks and no escaping; def escapes the joined text.
    for (const std::string& item : list)
        out += (out.empty() ? "" : " ") + item;
    return out;
}

// The copy's name in the report folder's "lab" folder, where no one takes it for a report; the extension
// in lower case, as the engine's image rules know ".png", not ".PNG".
std::string imageName(const std::string& stem, const std::optional<fs::path>& image) {
    if (!image)
        return {};
    // For example, a logo "Logo.PNG" gives "lab/logo.png"; with no image the result is empty, so
    // the macro is defined empty.
    return std::string(labImageFolder) + "/" + stem + asciiLower(image->extension().string());
}

} // namespace

IssueDate issueDateToday() {
    std::time_t now = std::time(nullptr);
    bool universal = false;
    // An unset or empty variable keeps the clock time and the local calendar.
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
        long long seconds = 0;
        const char* end = epoch + std::char_traits<char>::length(epoch);
        // Accepted only when the whole value is a decimal integer; a value such as "12x" is
        // ignored.
        if (const auto [stop, error] = std::from_chars(epoch, end, seconds);
            error == std::errc{} && stop == end) {
            now = static_cast<std::time_t>(seconds);
            // The epoch date is read in UTC so that it does not depend on the machine's time zone.
            universal = true;
        }
    }
    std::tm parts{};
    if (universal)
        gmtime_r(&now, &parts);
    else
        localtime_r(&now, &parts);
    // tm_year counts from 1900 and tm_mon from 0.
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

std::string labProfileTex(const LabProfile& profile, const IssueDate& issued,
                          const std::optional<DateTime>& measured) {
    std::string tex = "% The laboratory profile of this report, written by Sonavel from " +
                      profile.file.string() +
                      ".\n% Edit the profile, not this file: the next report run writes it again.\n";
    // A flag is written as "1" when set and as an empty definition when not.
    tex += def("labExample", profile.example ? "1" : "");
    tex += word("labName", profile.name);
    tex += word("labAddress", profile.address);
    tex += def("labPhone", profile.phone);
    tex += def("labEmail", profile.email);
    tex += def("labWeb", profile.web);
    tex += def("labLogo", imageName("logo", profile.logo));
    tex += def("labReportTerm", profile.reportTerm == ReportTerm::Raport ? "raport" : "sprawozdanie");
    tex += word("labAccreditationBody", profile.accreditationBody);
    // Written with \def instead of word, because the number has a single form rather than a Polish
    // and an English one.
    tex += "\\def\\labAccreditationNumber" + tied(profile.accreditationNumber) + "\n";
    tex += def("labAccreditationMark", imageName("mark", profile.accreditationMark));
    tex += def("labAccreditedTube", profile.accredited("tube") ? "1" : "");
    tex += def("labAccreditedChamber", profile.accredited("chamber") ? "1" : "");
    tex += word("labScopeTube", profile.scopeTube);
    tex += word("labScopeChamber", profile.scopeChamber);
    tex += def("labExcludedTube", words(profile.excludedTube));
    tex += def("labExcludedChamber", words(profile.excludedChamber));
    tex += word("labPerformedRole", profile.performedRole);
    tex += word("labApprovedRole", profile.approvedRole);
    tex += tiedWord("labStandardTube", profile.standardTube);
    tex += tiedWord("labStandardChamber", profile.standardChamber);
    tex += tiedWord("labStandardRating", profile.standardRating);
    tex += tiedWord("labStandardDLa", profile.standardDLa);
    tex += tiedWord("labStandardSpectrum", profile.standardSpectrum);
    tex += tiedWord("labStandardAir", profile.standardAir);
    tex += word("labUncertaintyTube", profile.uncertaintyTube);
    tex += word("labUncertaintyChamber", profile.uncertaintyChamber);
    tex += word("labMountingTube", profile.mountingTube);
    // With no chamber, each chamber macro is still defined, taking the values of a
    // default-constructed LabChamber.
    const LabChamber chamber = profile.chamber.value_or(LabChamber{});
    tex += word("labChamberName", chamber.name);
    tex += def("labChamberVolume", chamber.volume);
    tex += def("labChamberSurface", chamber.surface);
    tex += word("labChamberDecay", chamber.decayMethod);
    tex += def("labChamberSources", chamber.sourcePositions);
    tex += def("labChamberMicrophones", chamber.microphonePositions);
    tex += word("labChamberDiffusers", chamber.diffusers);
    // Numbers are unpadded: month 3 is written as {3}.
    tex += "\\labIssued{" + std::to_string(issued.year) + "}{" + std::to_string(issued.month) + "}{" +
           std::to_string(issued.day) + "}\n";
    // One \labTube line per tube, in the profile's order.
    for (const LabTube& tube : profile.tubes)
        tex += "\\labTube" + group(tube.size) + group(tube.name.polish) + group(tube.name.english) +
               group(tube.diameter) + group(tube.spacing) + group(tube.lowLimit) + group(tube.highLimit) +
               "\n";
    // The instruments as they stood on the day of the measurement.
    for (const EquipmentOnDay& row : equipmentOn(profile, measured))
        tex += "\\labDevice" + group(row.item->kind) + group(row.item->name.polish) +
               group(row.item->name.english) + group(row.item->type) + group(row.item->serial) +
               group(row.calibrated) + "\n";
    return tex;
}

void writeLabProfileTex(const LabProfile& profile, const fs::path& reportFolder, const IssueDate& issued,
                        const std::optional<DateTime>& measured) {
    // The folder is created only when an image is to be copied.
    if (profile.logo || profile.accreditationMark) {
        std::error_code ec;
        fs::create_directories(reportFolder / labImageFolder, ec);
        // Errors come back through error_code so the message can name the folder.
        if (ec)
            throw FileError("nie można utworzyć folderu " + (reportFolder / labImageFolder).string() + ": " +
                            ec.message());
    }
    if (profile.logo)
        copyFileReplacing(*profile.logo, reportFolder / imageName("logo", profile.logo));
    if (profile.accreditationMark)
        copyFileReplacing(*profile.accreditationMark,
                          reportFolder / imageName("mark", profile.accreditationMark));
    // The TeX file is written last, after the images it names have been copied.
    writeTextAtomic(reportFolder / labProfileTexName, labProfileTex(profile, issued, measured));
}

} // namespace sonavel
