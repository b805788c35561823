/*
 * Formats stored result values as display texts in either language. Each function gives noValue
 * for an absent value and uses printedDecimal for numbers.
 */
#include "results/result_texts.h"

namespace sonavel::results {

// Only a leading minus is replaced: "-0.5" prints as "−0,5" in Polish and "−0.5" in English.
std::string printedDecimal(const std::optional<StoredDecimal>& value, bool english) {
    if (!value)
        return noValue;
    std::string text = english ? value->text : withDecimalComma(value->text);
    if (text.starts_with('-'))
        text.replace(0, 1, "−");
    return text;
}

std::string alphaWText(const ResultRow& row, bool english) {
    if (!row.alphaW)
        return noValue;
    const std::string value = printedDecimal(row.alphaW, english);
    return row.shapeIndicators.empty() ? value : value + " (" + row.shapeIndicators + ")";
}

std::string dlAlphaText(const ResultRow& row, bool english) {
    if (!row.dlAlpha)
        return noValue;
    const std::string value = printedDecimal(row.dlAlpha, english) + " dB";
    return row.dlAlphaCategory ? value + " (" + *row.dlAlphaCategory + ")" : value;
}

std::string sampleSizeText(const ResultRow& row, bool english) {
    // Chamber results show the sample area. Tube results show the thickness; when it does not
    // parse as a decimal it prints as filed, or as the dash when missing or empty.
    if (row.kind == ResultKind::Chamber)
        return row.sampleArea ? printedDecimal(row.sampleArea, english) + " m²" : noValue;
    if (const auto thickness = storedDecimal(row.thickness))
        return printedDecimal(thickness, english) + " mm";
    return textOrNone(row.thickness);
}

std::string methodText(const ResultRow& row, bool english) {
    std::string text(kindName(row.kind, english));
    if (row.seatsOccupied)
        text += english ? ", seats occupied by people" : ", fotele zajęte przez ludzi";
    return text;
}

std::string textOrNone(const std::optional<std::string>& text) {
    return text && !text->empty() ? *text : noValue;
}

} // namespace sonavel::results
