/*
 * Reads the laboratory profile, an INI-style file in a folder named by LAB_PROFILE, a settings
 * file or the user config folder, into a LabProfile. Each section is checked against a table of
 * section rules that says whether it may repeat or is required and which keys it takes, with each
 * key's value kind and whether an English `.en` twin is required, optional or not allowed.
 * SectionReader checks one section and keeps normalised texts, readSection copies them into the
 * profile, and readLabProfile then checks the required sections and, for a given report kind, what
 * that kind needs. Every error throws LabProfileError naming the file and, where known, the line,
 * section and key.
 */
#include "core/lab_profile.h"

#include "core/lab_profile_ini.h"
#include "platform/application_folder.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/text_decoding.h"
#include "settings/settings.h"
#include "workbook/dates.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <system_error>

namespace sonavel {
namespace fs = std::filesystem;

namespace {

// The environment variable and settings-file key that say where the profile folder is.
constexpr const char* settingName = "LAB_PROFILE";
constexpr const char* createHint = "Profil z przykładu tworzy polecenie: sonavel --create-lab-profile";

// How SectionReader::checked tests and normalises a key's text; each key rule names one.
enum class Value {
    Text,
    Lines,
    Prose,
    Number,
    Count,
    Date,
    Dates,
    File,
    YesNo,
    Kinds,
    Kind,
    TubeSize,
    Term,
    Words
};
// Whether a key may or must have a `.en` twin: None rejects it, Required demands it whenever the
// Polish text is given, Optional accepts it.
enum class English { None, Required, Optional };

struct KeyRule {
    std::string_view key;
    Value value;
    bool required;
    English english;
};

// repeated lets the section appear more than once, each [tube], [approver] or [equipment] adding
// an item; required makes readLabProfile fail when it is absent.
struct SectionRule {
    std::string_view name;
    bool repeated;
    bool required;
    std::vector<KeyRule> keys;
};

// Built once on first use; the key order here is also the order allowedKeys lists keys in an
// error.
const std::vector<SectionRule>& sectionRules() {
    using enum Value;
    static const std::vector<SectionRule> rules = {
        {"laboratory",
         false,
         true,
         {{"example", YesNo, false, English::None},
          {"name", Text, true, English::Required},
          {"address", Lines, true, English::Required},
          {"phone", Text, false, English::None},
          {"email", Text, false, English::None},
          {"web", Text, false, English::None},
          {"logo", File, false, English::None},
          {"report", Term, false, English::None}}},
        {"accreditation",
         false,
         true,
         {{"body", Text, true, English::Required},
          {"number", Text, true, English::None},
          {"mark", File, false, English::None},
          {"kinds", Kinds, false, English::None},
          {"scope.tube", Prose, false, English::Required},
          {"scope.chamber", Prose, false, English::Required},
          {"excluded.tube", Words, false, English::None},
          {"excluded.chamber", Words, false, English::None}}},
        {"signatures",
         false,
         false,
         {{"performed", Text, false, English::Required}, {"approved", Text, false, English::Required}}},
        {"approver",
         true,
         false,
         {{"name", Text, true, English::Optional},
          {"function", Text, true, English::Required},
          {"kinds", Kinds, true, English::None}}},
        {"standards",
         false,
         true,
         {{"tube", Text, false, English::Optional},
          {"chamber", Text, false, English::Optional},
          {"rating", Text, false, English::Optional},
          {"dla", Text, false, English::Optional},
          {"spectrum", Text, false, English::Optional},
          {"air", Text, false, English::Optional}}},
        {"uncertainty",
         false,
         true,
         {{"tube", Prose, false, English::Required}, {"chamber", Prose, false, English::Required}}},
        {"mounting", false, false, {{"tube", Prose, false, English::Required}}},
        {"tube",
         true,
         false,
         {{"size", TubeSize, true, English::None},
          {"name", Text, true, English::Optional},
          {"diameter", Number, true, English::None},
          {"spacing", Number, true, English::None},
          {"low", Number, true, English::None},
          {"high", Number, true, English::None}}},
        {"chamber",
         false,
         false,
         {{"name", Text, true, English::Optional},
          {"volume", Number, true, English::None},
          {"surface", Number, true, English::None},
          {"decay", Prose, false, English::Required},
          {"sources", Count, false, English::None},
          {"microphones", Count, false, English::None},
          {"diffusers", Prose, false, English::Required}}},
        {"equipment",
         true,
         false,
         {{"kind", Kind, true, English::None},
          {"name", Text, true, English::Optional},
          {"type", Text, true, English::None},
          {"serial", Text, true, English::None},
          {"calibrated", Dates, true, English::None},
          {"interval", Count, false, English::None},
          {"since", Date, false, English::None},
          {"until", Date, false, English::None}}},
    };
    return rules;
}

// The measurement kinds that Kinds and Kind values accept.
constexpr std::array<std::string_view, 2> kinds = {"tube", "chamber"};

// Keys of older profiles, with what replaced them, so that a laboratory's profile from before the change
// says what to write instead of only that the key is unknown.
struct ObsoleteKey {
    std::string_view section;
    std::string_view key;
    std::string_view replacement;
};
// Each obsolete key maps to a Polish explanation of what replaced it.
constexpr std::array<ObsoleteKey, 2> obsoleteKeys = {{
    {"signatures", "approved.function",
     "osoby uprawnione do zatwierdzania wymieniają teraz sekcje [approver] (name, function, kinds); "
     "funkcję podaje klucz \"function\" sekcji [approver]"},
    {"signatures", "approved.function.en",
     "funkcję po angielsku podaje klucz \"function.en\" sekcji [approver]"},
}};

std::optional<std::string_view> obsoleteKey(std::string_view section, std::string_view key) {
    for (const ObsoleteKey& obsolete : obsoleteKeys)
        if (obsolete.section == section && obsolete.key == key)
            return obsolete.replacement;
    return std::nullopt;
}

// Splits on blanks, tabs, newlines and commas and drops empty pieces: "a, b" and "a b" both give
// two words, and a text of separators only gives none.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == ',') {
            if (!word.empty())
                out.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        out.push_back(std::move(word));
    return out;
}

// A number text that the rules below have already checked.
double numberValue(const std::string& text) {
    // from_chars reads the point that number() left in place of a comma.
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Reads one section's entries against its rule and keeps the checked values.
class SectionReader {
public:
    // Two passes: the first rejects obsolete and unknown keys and indexes entries by full key, the
    // second walks the rule's keys to enforce presence and the Polish and English pairing and
    // stores each checked value. A key written twice in a section keeps its last entry, as its map
    // slot is overwritten.
    SectionReader(const IniSection& section, const SectionRule& rule, const LabProfile& profile)
        : section_(section), rule_(rule), profile_(profile) {
        for (const IniEntry& entry : section.entries) {
            const bool english = entry.key.ends_with(".en");
            // A `.en` key is matched against its rule by the base key without the suffix.
            const std::string base = english ? entry.key.substr(0, entry.key.size() - 3) : entry.key;
            // Tested before the unknown-key check, which would otherwise report such a key only as
            // unknown.
            if (const auto replacement = obsoleteKey(section.name, entry.key))
                fail(entry, "klucz z wcześniejszej wersji programu: " + std::string(*replacement));
            const KeyRule* key = ruleOf(base);
            // A `.en` key whose rule allows no English counts as unknown, so the error also lists
            // the allowed keys.
            if (key == nullptr || (english && key->english == English::None))
                fail(entry, "nieznany klucz (dozwolone w tej sekcji: " + allowedKeys() + ")");
            // Keyed by the full key, `.en` included, so the second pass finds the Polish and
            // English entries apart.
            entries_[entry.key] = &entry;
        }
        for (const KeyRule& key : rule.keys) {
            const IniEntry* polish = find(std::string(key.key));
            const IniEntry* english = find(std::string(key.key) + ".en");
            // An empty value counts as missing for a required key.
            if (key.required && (polish == nullptr || polish->value.empty()))
                missing(std::string(key.key));
            // English is demanded only when the Polish text is not empty, so an optional key left
            // blank needs no `.en`.
            if (polish != nullptr && !polish->value.empty() && key.english == English::Required &&
                (english == nullptr || english->value.empty()))
                missing(std::string(key.key) + ".en");
            // An English text without a Polish one fails even for an optional key.
            if (english != nullptr && (polish == nullptr || polish->value.empty()))
                fail(*english,
                     "jest wersja angielska, a brak polskiej (klucz \"" + std::string(key.key) + "\")");
            // Values are checked even when empty, so each check decides what empty means: number
            // and count reject it, YesNo reads it as no, a file as none.
            if (polish != nullptr)
                values_[std::string(key.key)] = checked(*polish, key);
            if (english != nullptr)
                values_[std::string(key.key) + ".en"] = checked(*english, key);
        }
    }

    // An absent key gives an empty text, which callers read as not set.
    std::string text(const std::string& key) const {
        const auto found = values_.find(key);
        return found == values_.end() ? std::string() : found->second;
    }

    BilingualText bilingual(const std::string& key) const {
        // An empty English text takes the Polish one, so an English report prints the Polish
        // wording rather than nothing.
        BilingualText result{text(key), text(key + ".en")};
        if (result.english.empty())
            result.english = result.polish;
        return result;
    }

    std::optional<fs::path> file(const std::string& key) const {
        const std::string value = text(key);
        if (value.empty())
            return std::nullopt;
        return fs::path(value);
    }

    int line(const std::string& key) const {
        const IniEntry* entry = find(key);
        // Without an entry the section's own line is given.
        return entry != nullptr ? entry->line : section_.line;
    }

    [[noreturn]] void fail(const IniEntry& entry, const std::string& what) const {
        throw LabProfileError("profil laboratorium, plik " + profile_.file.string() + ", wiersz " +
                              std::to_string(entry.line) + ", sekcja [" + section_.name + "], klucz \"" +
                              entry.key + "\": " + what);
    }

    [[noreturn]] void failSection(const std::string& what) const {
        throw LabProfileError("profil laboratorium, plik " + profile_.file.string() + ", sekcja [" +
                              section_.name + "] (wiersz " + std::to_string(section_.line) + "): " + what);
    }

    // Looks up the full key as written, `.en` included; null when the section lacks it.
    const IniEntry* find(const std::string& key) const {
        const auto found = entries_.find(key);
        return found == entries_.end() ? nullptr : found->second;
    }

private:
    const KeyRule* ruleOf(std::string_view key) const {
        for (const KeyRule& rule : rule_.keys)
            if (rule.key == key)
                return &rule;
        return nullptr;
    }

    // Lists each key and, where English is allowed, its `.en` form, in rule order.
    std::string allowedKeys() const {
        std::string out;
        for (const KeyRule& rule : rule_.keys) {
            out += (out.empty() ? "" : ", ") + std::string(rule.key);
            if (rule.english != English::None)
                out += ", " + std::string(rule.key) + ".en";
        }
        return out;
    }

    // A missing key has no entry line, so the error points at the section's line.
    [[noreturn]] void missing(const std::string& key) const { failSection("brak klucza \"" + key + "\""); }

    // Returns the normalised text kept in values_; a failing value throws through the noreturn
    // fail, so no case falls into the next.
    std::string checked(const IniEntry& entry, const KeyRule& rule) const {
        const std::string& value = entry.value;
        switch (rule.value) {
        case Value::Text: {
            // Text and Prose fold newlines into spaces so a continued value becomes one line;
            // Lines keeps them, as an address needs.
            std::string line = value;
            std::replace(line.begin(), line.end(), '\n', ' ');
            return line;
        }
        case Value::Lines:
            return value;
        case Value::Prose: {
            std::string prose = value;
            std::replace(prose.begin(), prose.end(), '\n', ' ');
            return prose;
        }
        case Value::Number:
            return number(entry);
        case Value::Count:
            return count(entry);
        case Value::Date:
            return date(entry, value);
        case Value::Dates: {
            // A calibration history: dates separated by commas or blanks, kept oldest first.
            std::vector<std::string> dates;
            for (const std::string& word : words(value))
                dates.push_back(date(entry, word));
            // With dates written YYYY-MM-DD, text order is date order: "2025-03-01, 2024-06-10" is
            // kept as "2024-06-10 2025-03-01".
            std::sort(dates.begin(), dates.end());
            std::string list;
            for (const std::string& day : dates)
                list += (list.empty() ? "" : " ") + day;
            return list;
        }
        case Value::Term:
            if (value == "sprawozdanie" || value == "raport")
                return value;
            fail(entry, "oczekiwano \"sprawozdanie\" albo \"raport\", a jest \"" + value + "\"");
        case Value::Words: {
            std::string list;
            for (const std::string& word : words(value))
                list += (list.empty() ? "" : " ") + word;
            return list;
        }
        case Value::File:
            return imageFile(entry);
        case Value::YesNo: {
            // Case is ignored and an empty value reads as no; yes is kept as "1" and no as empty,
            // which readSection tests with empty().
            const std::string word = asciiLower(value);
            if (word == "yes" || word == "tak" || word == "true" || word == "1")
                return "1";
            // Any other word fails rather than counting as no.
            if (word == "no" || word == "nie" || word == "false" || word == "0" || word.empty())
                return "";
            fail(entry, "oczekiwano \"yes\" albo \"no\", a jest \"" + value + "\"");
        }
        case Value::Kinds: {
            std::string list;
            // Each word is checked and the list rejoined with single spaces: "tube,chamber" is
            // kept as "tube chamber".
            for (const std::string& word : words(value)) {
                if (std::find(kinds.begin(), kinds.end(), word) == kinds.end())
                    fail(entry, "nieznany rodzaj pomiaru \"" + word + "\" (dozwolone: tube, chamber)");
                list += (list.empty() ? "" : " ") + word;
            }
            return list;
        }
        case Value::Kind:
            if (std::find(kinds.begin(), kinds.end(), value) == kinds.end())
                fail(entry, "nieznany rodzaj pomiaru \"" + value + "\" (dozwolone: tube, chamber)");
            return value;
        case Value::TubeSize:
            // Case matters here: "large" fails.
            if (value != "Large" && value != "Small")
                fail(entry, "rozmiar rury to \"Large\" albo \"Small\" (jak w eksporcie rury), a jest \"" +
                                value + "\"");
            return value;
        }
        return value;
    }

    // A positive number with a point or a comma; kept as written, with a point.
    std::string number(const IniEntry& entry) const {
        // A decimal comma becomes a point before parsing, and the kept text keeps that point:
        // "180,4" is stored as "180.4".
        std::string text = entry.value;
        std::replace(text.begin(), text.end(), ',', '.');
        double parsed = 0;
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, parsed);
        // The whole text must parse: "12 m" stops early and fails, as do 0, negatives, infinities
        // and NaN.
        if (text.empty() || error != std::errc{} || stop != end || !std::isfinite(parsed) || parsed <= 0)
            fail(entry, "oczekiwano liczby dodatniej (np. 100 albo 180.4), a jest \"" + entry.value + "\"");
        return text;
    }

    // A whole number of at least 1 (months, positions).
    std::string count(const IniEntry& entry) const {
        const std::string& text = entry.value;
        int parsed = 0;
        const char* end = text.data() + text.size();
        // No point or comma is accepted here: "1.5" stops at the point and fails.
        const auto [stop, error] = std::from_chars(text.data(), end, parsed);
        if (text.empty() || error != std::errc{} || stop != end || parsed < 1)
            fail(entry, "oczekiwano liczby całkowitej dodatniej (np. 12), a jest \"" + text + "\"");
        return text;
    }

    std::string date(const IniEntry& entry, const std::string& text) const {
        if (parseIsoDate(text))
            return text;
        fail(entry, "oczekiwano daty w postaci RRRR-MM-DD (np. 2026-03-14), a jest \"" + text + "\"");
    }

    std::string imageFile(const IniEntry& entry) const {
        if (entry.value.empty())
            return {};
        fs::path path = entry.value;
        // A relative image path is taken from the profile folder, not the working directory.
        if (path.is_relative())
            path = profile_.folder / path;
        // The extension test ignores case, so ".PNG" passes.
        const std::string extension = asciiLower(path.extension().string());
        if (extension != ".pdf" && extension != ".png" && extension != ".jpg" && extension != ".jpeg")
            fail(entry, "obraz musi być plikiem PDF, PNG albo JPG, a jest \"" + entry.value + "\"");
        std::error_code ec;
        // The image must exist as a regular file when the profile is read; a file-system error
        // counts as no file.
        if (!fs::is_regular_file(path, ec))
            fail(entry, "nie ma pliku " + path.string());
        // Stored with its . and .. parts removed.
        return path.lexically_normal().string();
    }

    const IniSection& section_;
    const SectionRule& rule_;
    const LabProfile& profile_;
    std::map<std::string, const IniEntry*> entries_;
    std::map<std::string, std::string> values_;
};

// Null for a name no rule has; readLabProfile turns that into an error listing sectionNames.
const SectionRule* sectionRule(std::string_view name) {
    for (const SectionRule& rule : sectionRules())
        if (rule.name == name)
            return &rule;
    return nullptr;
}

std::string sectionNames() {
    std::string out;
    for (const SectionRule& rule : sectionRules())
        out += (out.empty() ? "[" : ", [") + std::string(rule.name) + "]";
    return out;
}

[[noreturn]] void failProfile(const LabProfile& profile, const std::string& what) {
    throw LabProfileError("profil laboratorium, plik " + profile.file.string() + ": " + what);
}

// The results of `kind` that the scope of accreditation leaves out; each must be one the reports know.
std::vector<std::string> excludedResults(const SectionReader& in, std::string_view kind) {
    // Reads excluded.tube or excluded.chamber; a word can only come from that key, so find gives
    // its entry for the error line.
    const std::string key = "excluded." + std::string(kind);
    std::vector<std::string> results = words(in.text(key));
    const auto& known = excludableResults(kind);
    for (const std::string& result : results)
        if (std::find(known.begin(), known.end(), result) == known.end()) {
            std::string allowed;
            for (std::string_view name : known)
                allowed += (allowed.empty() ? "" : ", ") + std::string(name);
            in.fail(*in.find(key), "nieznany wynik \"" + result + "\" (dozwolone: " + allowed + ")");
        }
    return results;
}

LabEquipment equipmentOf(const SectionReader& in) {
    // Filled in LabEquipment's field order, with the interval left empty until the next line.
    LabEquipment item{in.text("kind"),
                      in.bilingual("name"),
                      in.text("type"),
                      in.text("serial"),
                      words(in.text("calibrated")),
                      std::nullopt,
                      in.text("since"),
                      in.text("until")};
    if (const std::string interval = in.text("interval"); !interval.empty())
        item.intervalMonths = std::stoi(interval);
    // YYYY-MM-DD texts compare as dates, so a text comparison catches an end before the start.
    if (!item.since.empty() && !item.until.empty() && item.until < item.since)
        in.fail(*in.find("until"),
                "koniec użytkowania (" + item.until + ") przed jego początkiem (" + item.since + ")");
    return item;
}

// The reader is built first, so every key and value check of the rule runs before this section
// sets any field; repeated sections append an item.
void readSection(LabProfile& profile, const IniSection& section, const SectionRule& rule) {
    const SectionReader in(section, rule, profile);
    const std::string_view name = rule.name;
    if (name == "laboratory") {
        // example is "1" or empty after the YesNo check.
        profile.example = !in.text("example").empty();
        profile.name = in.bilingual("name");
        profile.address = in.bilingual("address");
        profile.phone = in.text("phone");
        profile.email = in.text("email");
        profile.web = in.text("web");
        profile.logo = in.file("logo");
        // Only "raport" changes the term; "sprawozdanie" or no key leaves reportTerm as it is.
        if (in.text("report") == "raport")
            profile.reportTerm = ReportTerm::Raport;
    } else if (name == "accreditation") {
        profile.accreditationBody = in.bilingual("body");
        profile.accreditationNumber = in.text("number");
        profile.accreditationMark = in.file("mark");
        profile.accreditedKinds = words(in.text("kinds"));
        profile.scopeTube = in.bilingual("scope.tube");
        profile.scopeChamber = in.bilingual("scope.chamber");
        profile.excludedTube = excludedResults(in, "tube");
        profile.excludedChamber = excludedResults(in, "chamber");
    } else if (name == "signatures") {
        // The labels have defaults; a laboratory may word them its own way.
        if (!in.text("performed").empty())
            profile.performedRole = in.bilingual("performed");
        if (!in.text("approved").empty())
            profile.approvedRole = in.bilingual("approved");
    } else if (name == "approver") {
        // Each [approver] adds one approver with the kinds it may approve.
        profile.approvers.push_back(
            {in.bilingual("name"), in.bilingual("function"), words(in.text("kinds"))});
    } else if (name == "standards") {
        profile.standardTube = in.bilingual("tube");
        profile.standardChamber = in.bilingual("chamber");
        profile.standardRating = in.bilingual("rating");
        profile.standardDLa = in.bilingual("dla");
        profile.standardSpectrum = in.bilingual("spectrum");
        profile.standardAir = in.bilingual("air");
    } else if (name == "uncertainty") {
        profile.uncertaintyTube = in.bilingual("tube");
        profile.uncertaintyChamber = in.bilingual("chamber");
    } else if (name == "mounting") {
        profile.mountingTube = in.bilingual("tube");
    } else if (name == "tube") {
        LabTube tube{in.text("size"),    in.bilingual("name"), in.text("diameter"),
                     in.text("spacing"), in.text("low"),       in.text("high")};
        // The limits are compared as numbers, since as texts "80" sorts after "125".
        if (numberValue(tube.lowLimit) >= numberValue(tube.highLimit))
            in.fail(*in.find("high"),
                    "górna granica zakresu musi być większa od dolnej (" + tube.lowLimit + ")");
        // Sizes must differ between [tube] sections; a second "Large" fails at its size line.
        for (const LabTube& other : profile.tubes)
            if (other.size == tube.size)
                in.fail(*in.find("size"),
                        "rura \"" + tube.size + "\" jest już opisana w innej sekcji [tube]");
        profile.tubes.push_back(std::move(tube));
    } else if (name == "chamber") {
        // The section is not repeated, so this fills the optional chamber once.
        profile.chamber = LabChamber{in.bilingual("name"),     in.text("volume"),  in.text("surface"),
                                     in.bilingual("decay"),    in.text("sources"), in.text("microphones"),
                                     in.bilingual("diffusers")};
    } else if (name == "equipment") {
        profile.equipment.push_back(equipmentOf(in));
    }
}

// Fails when the Polish text is empty; the English side is not looked at here.
void requireText(const LabProfile& profile, const BilingualText& text, std::string_view section,
                 std::string_view key, std::string_view kind) {
    if (text.polish.empty())
        failProfile(profile, "raport rodzaju \"" + std::string(kind) + "\" wymaga klucza \"" +
                                 std::string(key) + "\" w sekcji [" + std::string(section) + "]");
}

// Called after every section is read, since it needs equipment, approvers, tubes and the chamber
// together.
void requireKind(const LabProfile& profile, std::string_view kind) {
    const bool hasEquipment = std::any_of(profile.equipment.begin(), profile.equipment.end(),
                                          [&](const LabEquipment& e) { return e.kind == kind; });
    if (!hasEquipment)
        failProfile(profile,
                    "raport rodzaju \"" + std::string(kind) +
                        "\" wymaga co najmniej jednej sekcji [equipment] z kind = " + std::string(kind));
    // approversOf matches the kind word in each approver's kinds list.
    if (profile.approversOf(kind).empty())
        failProfile(profile, "raport rodzaju \"" + std::string(kind) +
                                 "\" wymaga co najmniej jednej sekcji [approver] z kinds obejmującym " +
                                 std::string(kind) + " (kto może zatwierdzać sprawozdania)");
    if (kind == "tube") {
        if (profile.tubes.empty())
            failProfile(profile, "raport rodzaju \"tube\" wymaga co najmniej jednej sekcji [tube]");
        requireText(profile, profile.standardTube, "standards", "tube", kind);
        requireText(profile, profile.uncertaintyTube, "uncertainty", "tube", kind);
        requireText(profile, profile.mountingTube, "mounting", "tube", kind);
        requireText(profile, profile.scopeTube, "accreditation", "scope.tube", kind);
    } else {
        if (!profile.chamber)
            failProfile(profile, "raport rodzaju \"chamber\" wymaga sekcji [chamber]");
        requireText(profile, profile.chamber->decayMethod, "chamber", "decay", kind);
        // The position counts are plain texts, given an empty English side so requireText can test
        // them.
        requireText(profile, {profile.chamber->sourcePositions, {}}, "chamber", "sources", kind);
        requireText(profile, {profile.chamber->microphonePositions, {}}, "chamber", "microphones", kind);
        requireText(profile, profile.chamber->diffusers, "chamber", "diffusers", kind);
        requireText(profile, profile.standardChamber, "standards", "chamber", kind);
        requireText(profile, profile.standardRating, "standards", "rating", kind);
        requireText(profile, profile.standardDLa, "standards", "dla", kind);
        requireText(profile, profile.standardSpectrum, "standards", "spectrum", kind);
        requireText(profile, profile.standardAir, "standards", "air", kind);
        requireText(profile, profile.uncertaintyChamber, "uncertainty", "chamber", kind);
        requireText(profile, profile.scopeChamber, "accreditation", "scope.chamber", kind);
    }
}

// Canonical forms keep links and .. parts from hiding that the profile lies inside the folder; a
// relative path starting with .. is outside, and the folder itself gives "." and counts as inside.
bool inside(const fs::path& path, const fs::path& folder) {
    const fs::path relative = fs::weakly_canonical(path).lexically_relative(fs::weakly_canonical(folder));
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace

bool LabProfile::accredited(std::string_view kind) const {
    return std::find(accreditedKinds.begin(), accreditedKinds.end(), kind) != accreditedKinds.end();
}

const std::vector<std::string>& LabProfile::excluded(std::string_view kind) const {
    // Any kind other than "tube" gets the chamber list.
    return kind == "tube" ? excludedTube : excludedChamber;
}

std::vector<const LabApprover*> LabProfile::approversOf(std::string_view kind) const {
    std::vector<const LabApprover*> found;
    // Pointers into approvers; they hold while the profile's approvers vector is left unchanged.
    for (const LabApprover& approver : approvers)
        if (std::find(approver.kinds.begin(), approver.kinds.end(), kind) != approver.kinds.end())
            found.push_back(&approver);
    return found;
}

const std::vector<std::string_view>& excludableResults(std::string_view kind) {
    static const std::vector<std::string_view> tube = {"absorption", "impedance"};
    static const std::vector<std::string_view> chamber = {"absorption", "area", "rating", "dla"};
    return kind == "tube" ? tube : chamber;
}

LabProfileLocation labProfileLocation() {
    // The environment variable wins over the settings files, which win over the default folder; an
    // empty variable counts as unset.
    if (const char* value = std::getenv(settingName); value && *value)
        return {fs::absolute(value).lexically_normal(), "zmienna środowiskowa LAB_PROFILE"};
    for (const fs::path& file : settingsFiles()) {
        // The first settings file that sets LAB_PROFILE is used, and a relative folder is taken
        // from that file's folder.
        if (auto value = settingInFile(file, settingName)) {
            fs::path folder = *value;
            if (folder.is_relative())
                folder = file.parent_path() / folder;
            return {fs::absolute(folder).lexically_normal(), "wpis LAB_PROFILE w pliku " + file.string()};
        }
    }
    const fs::path config = userConfigFolder();
    // With no user config folder there is nowhere to look, so this fails before any file is read.
    if (config.empty())
        throw LabProfileError("nie wiadomo, gdzie szukać profilu laboratorium: zmienne LAB_PROFILE, "
                              "XDG_CONFIG_HOME i HOME są puste");
    return {fs::absolute(config / "lab").lexically_normal(), "miejsce domyślne"};
}

fs::path exampleLabProfileFolder() {
    return applicationFolder() / "lab-profile-example";
}

LabProfile readLabProfile(const fs::path& folder, std::string_view kind) {
    LabProfile profile;
    // Default signature labels, replaced only when [signatures] sets them.
    profile.performedRole = {"Wykonali", "Performed by"};
    profile.approvedRole = {"Zatwierdzenie", "Approved by"};
    profile.folder = fs::absolute(folder).lexically_normal();
    // The file name inside the folder is fixed by labProfileFileName.
    profile.file = profile.folder / labProfileFileName;
    std::error_code ec;
    if (!fs::is_regular_file(profile.file, ec))
        throw LabProfileError("nie ma profilu laboratorium: brak pliku " + profile.file.string());
    const std::string text = readFileBytes(profile.file);

    // Counts sections by rule name, to reject a second copy of a single section and, after the
    // loop, to find a required one never met.
    std::map<std::string_view, int> seen;
    // Sections are read in file order, so a [tube] is checked against the tubes above it.
    for (const IniSection& section : parseProfileIni(text, profile.file)) {
        const SectionRule* rule = sectionRule(section.name);
        if (rule == nullptr)
            throw LabProfileError("profil laboratorium, plik " + profile.file.string() + ", wiersz " +
                                  std::to_string(section.line) + ": nieznana sekcja [" + section.name +
                                  "] (dozwolone: " + sectionNames() + ")");
        int& count = seen[rule->name];
        if (!rule->repeated && count > 0)
            throw LabProfileError("profil laboratorium, plik " + profile.file.string() + ", wiersz " +
                                  std::to_string(section.line) + ": sekcja [" + section.name +
                                  "] może wystąpić tylko raz");
        ++count;
        readSection(profile, section, *rule);
    }
    // seen[...] inserts a zero for a section never met, which the test reads as absent.
    for (const SectionRule& rule : sectionRules())
        if (rule.required && seen[rule.name] == 0)
            failProfile(profile, "brak sekcji [" + std::string(rule.name) + "]");
    // An empty kind skips the report checks and reads only what the file itself requires.
    if (!kind.empty())
        requireKind(profile, kind);
    return profile;
}

std::vector<std::string> labProfileWarnings(const LabProfile& profile) {
    std::vector<std::string> warnings;
    // The folder warning is given only for a profile that is not an example, so an example in the
    // program folder gets the example warning alone.
    if (profile.example)
        warnings.push_back("Uwaga: profil laboratorium " + profile.folder.string() +
                           " jest przykładem (example = yes): raport zawiera PRZYKŁADOWE dane laboratorium "
                           "i nie może zostać wydany. Uzupełnij profil danymi laboratorium i usuń wiersz "
                           "\"example = yes\".");
    else if (inside(profile.folder, applicationFolder()))
        warnings.push_back("Uwaga: profil laboratorium " + profile.folder.string() +
                           " leży w folderze programu; aktualizacja programu może go zastąpić. Przenieś go "
                           "poza folder programu i wskaż wpisem LAB_PROFILE w pliku sonavel.ini.");
    return warnings;
}

LabProfile loadLabProfileForReport(std::string_view kind) {
    const LabProfileLocation location = labProfileLocation();
    std::error_code ec;
    // This check gives the hint how to create a profile and where the folder came from;
    // readLabProfile's own check only names the file.
    if (!fs::is_regular_file(location.folder / labProfileFileName, ec))
        throw LabProfileError("nie ma profilu laboratorium: brak pliku " +
                              (location.folder / labProfileFileName).string() + " (" + location.source +
                              "). " + createHint +
                              "; inne miejsce wskazuje wpis LAB_PROFILE w pliku sonavel.ini.");
    LabProfile profile = readLabProfile(location.folder, kind);
    // Warnings go to the log and do not stop the report.
    for (const std::string& warning : labProfileWarnings(profile))
        logLine(warning);
    return profile;
}

} // namespace sonavel
