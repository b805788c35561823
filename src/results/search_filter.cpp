/*
 * Normalizes and checks a search filter before any query runs. It trims the text, class and
 * material type, uppercases the class, and rejects αw bounds and date ranges that cannot hold.
 * Each error carries a Polish message naming the offending value.
 */
#include "results/search_filter.h"

#include "acoustics/decimal_rounding.h"
#include "acoustics/weighted_absorption.h"
#include "platform/text_decoding.h"
#include "results/dates.h"

#include <algorithm>
#include <tuple>

namespace sonavel::results {
namespace {

using acoustics::numberText;

void checkAlphaW(const std::optional<double>& bound, const char* which) {
    // The negated test also rejects NaN, which fails both comparisons.
    if (bound && !(*bound >= 0.0 && *bound <= 1.0))
        throw FilterError(std::string("αw ") + which + " musi leżeć między 0 a 1, a jest " +
                          numberText(*bound));
}

} // namespace

std::vector<std::string> absorptionClassNames() {
    std::vector<std::string> names;
    for (const auto absorptionClass :
         {acoustics::AbsorptionClass::A, acoustics::AbsorptionClass::B, acoustics::AbsorptionClass::C,
          acoustics::AbsorptionClass::D, acoustics::AbsorptionClass::E})
        names.push_back(acoustics::absorptionClassName(absorptionClass));
    return names;
}

SearchFilter checkedFilter(SearchFilter filter) {
    filter.text = std::string(trimBlanks(filter.text));
    if (filter.absorptionClass) {
        filter.absorptionClass = std::string(trimBlanks(*filter.absorptionClass));
        // Only a to e are uppercased, so " b " becomes "B", while any other letter stays as it is
        // and fails the lookup.
        for (char& c : *filter.absorptionClass)
            if (c >= 'a' && c <= 'e')
                c = static_cast<char>(c - 'a' + 'A');
        const auto names = absorptionClassNames();
        if (std::find(names.begin(), names.end(), *filter.absorptionClass) == names.end())
            throw FilterError("nieznana klasa pochłaniania \"" + *filter.absorptionClass +
                              "\"; klasy to A, B, C, D i E");
    }
    checkAlphaW(filter.alphaWMin, "od");
    checkAlphaW(filter.alphaWMax, "do");
    // Equal bounds are allowed and ask for exactly that αw.
    if (filter.alphaWMin && filter.alphaWMax && *filter.alphaWMin > *filter.alphaWMax)
        throw FilterError("αw od " + numberText(*filter.alphaWMin) + " jest większe niż αw do " +
                          numberText(*filter.alphaWMax));
    // Dates compare by year, month and day only, so a one-day range passes whatever the times.
    if (filter.from && filter.to &&
        std::tie(filter.from->year, filter.from->month, filter.from->day) >
            std::tie(filter.to->year, filter.to->month, filter.to->day))
        throw FilterError("data od " + dottedDate(*filter.from) + " jest późniejsza niż data do " +
                          dottedDate(*filter.to));
    // The type is only trimmed here. Whether the database knows it is checked when a search is
    // planned.
    if (filter.materialType)
        filter.materialType = std::string(trimBlanks(*filter.materialType));
    return filter;
}

SortOrder defaultOrder(const SearchFilter& filter) {
    return filter.text.empty() ? SortOrder{SortColumn::Date, true} : SortOrder{SortColumn::Relevance, true};
}

} // namespace sonavel::results
