/*
 * Turns the words after "--find" into FindArguments. A static table maps each option name to a
 * setter, which converts the value with one of the helpers and stores it; each helper throws
 * FilterError with a Polish message naming the option and the quoted value. parseFindArguments
 * walks the arguments once, sends options through the table and gathers every other word into the
 * searched text. It then checks that "--lang" came with "--sheet" and passes the filter through
 * checkedFilter. findUsage gives the text that matches these options.
 */
#include "results/find_arguments.h"

#include "db/value_reading.h"
#include "results/dates.h"

#include <charconv>
#include <functional>
#include <map>

namespace sonavel::results {
namespace {

using Setter = std::function<void(FindArguments&, const std::string&)>;

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// What counts as a number is left to readDecimalNumber; the option's name only labels the error.
double alphaW(const std::string& option, const std::string& value) {
    const auto number = readDecimalNumber(value);
    if (!number)
        throw FilterError(option + " wymaga liczby, a podano " + quoted(value));
    return *number;
}

// Only a text that readIsoDate accepts passes, so a day the month lacks, such as "2026-02-30", is
// refused as well.
ColumnDateTime day(const std::string& option, const std::string& value) {
    const auto date = readIsoDate(value);
    if (!date)
        throw FilterError(option + " wymaga daty w postaci RRRR-MM-DD, a podano " + quoted(value));
    return *date;
}

// from_chars into an unsigned type accepts neither a sign nor leading blanks, and it reports
// overflow. A stop before the end refuses trailing characters: "10x" stops at "x". Zero is refused
// as well, so "--limit 0" throws.
std::size_t count(const std::string& option, const std::string& value) {
    std::size_t number = 0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, number);
    if (value.empty() || error != std::errc{} || stop != end || number == 0)
        throw FilterError(option + " wymaga dodatniej liczby całkowitej, a podano " + quoted(value));
    return number;
}

// The word must match a key exactly, case included. On failure the allowed words are listed in the
// map's sorted key order, so a wrong "--kind" reports "chamber, tube".
template <typename T>
T choice(const std::string& option, const std::string& value, const std::map<std::string, T>& words) {
    if (const auto found = words.find(value); found != words.end())
        return found->second;
    std::string allowed;
    for (const auto& [word, meaning] : words)
        allowed += (allowed.empty() ? "" : ", ") + word;
    throw FilterError(option + " przyjmuje " + allowed + ", a podano " + quoted(value));
}

// The table is built once, on the first call, as a function-local static. Each setter assigns its
// field, so an option given twice keeps its last value.
const std::map<std::string, Setter>& options() {
    static const std::map<std::string, Setter> table{
        {"--kind",
         [](FindArguments& a, const std::string& v) {
             a.filter.kind = choice<ResultKind>(
                 "--kind", v, {{"tube", ResultKind::Tube}, {"chamber", ResultKind::Chamber}});
         }},
        {"--class", [](FindArguments& a, const std::string& v) { a.filter.absorptionClass = v; }},
        {"--aw-min",
         [](FindArguments& a, const std::string& v) { a.filter.alphaWMin = alphaW("--aw-min", v); }},
        {"--aw-max",
         [](FindArguments& a, const std::string& v) { a.filter.alphaWMax = alphaW("--aw-max", v); }},
        {"--from", [](FindArguments& a, const std::string& v) { a.filter.from = day("--from", v); }},
        {"--to", [](FindArguments& a, const std::string& v) { a.filter.to = day("--to", v); }},
        {"--type", [](FindArguments& a, const std::string& v) { a.filter.materialType = v; }},
        {"--seats",
         [](FindArguments& a, const std::string& v) {
             a.filter.seats = choice<SeatFilter>(
                 "--seats", v, {{"yes", SeatFilter::Occupied}, {"no", SeatFilter::NotOccupied}});
         }},
        {"--limit", [](FindArguments& a, const std::string& v) { a.limit = count("--limit", v); }},
        {"--csv", [](FindArguments& a, const std::string& v) { a.csv = v; }},
        {"--sheet", [](FindArguments& a, const std::string& v) { a.sheet = v; }},
        {"--lang",
         [](FindArguments& a, const std::string& v) {
             a.english = choice<bool>("--lang", v, {{"pl", false}, {"en", true}});
         }},
    };
    return table;
}

} // namespace

FindArguments parseFindArguments(const std::vector<std::string>& arguments) {
    FindArguments parsed;
    std::vector<std::string> words;
    bool languageGiven = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Text is any argument that follows "--", that does not start with "-", or that is a lone
        // "-". A search for "-5" therefore needs "--" before it, or it is looked up as an option
        // and refused.
        if (optionsEnded || !argument.starts_with("-") || argument == "-") {
            words.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // The name ends at the first '=': "--limit=5" gives name "--limit" and value "5". Without
        // '=' the next argument is always taken as the value, even one starting with "-": "--type
        // --kind" sets the type to "--kind".
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const auto option = options().find(name);
        if (option == options().end())
            throw FilterError("nieznana opcja " + quoted(name));
        std::string value;
        // "--limit=" gives an empty value, which is handed to the setter like any other, and count
        // refuses it.
        if (equals != std::string::npos)
            value = argument.substr(equals + 1);
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else
            throw FilterError("po " + name + " brakuje wartości");
        option->second(parsed, value);
        // The flag is kept so that the check after the loop holds whichever of "--lang" and
        // "--sheet" came first.
        languageGiven = languageGiven || name == "--lang";
    }
    if (languageGiven && !parsed.sheet)
        throw FilterError("--lang wybiera język arkusza porównawczego i wymaga --sheet");
    // The words are joined by single blanks in their order, whether they stood before, between or
    // after the options.
    for (const std::string& word : words)
        parsed.filter.text += (parsed.filter.text.empty() ? "" : " ") + word;
    // The filter kept is the one checkedFilter returns, so its checks see the joined text and
    // every option.
    parsed.filter = checkedFilter(parsed.filter);
    return parsed;
}

std::string findUsage() {
    return "użycie: sonavel --find [--kind tube|chamber] [--class A-E] [--aw-min 0.5] [--aw-max 1.0]\n"
           "                      [--from RRRR-MM-DD] [--to RRRR-MM-DD] [--type TYP] [--seats yes|no]\n"
           "                      [--limit N] [--csv PLIK.csv] [--sheet PLIK.pdf [--lang pl|en]] [TEKST]\n"
           "Wypisuje jeden obiekt JSON na wynik, najlepiej pasujące najpierw. Kod wyjścia: 0 (także bez\n"
           "wyników), 1 błąd bazy danych albo zapisu plików, 2 błędne argumenty.";
}

} // namespace sonavel::results
