/*
 * Turns a date text read by the workbook date parser into a ColumnDateTime at midnight, or nothing
 * when the parser rejects the text.
 */
#include "db/value_reading.h"

#include "workbook/dates.h"

namespace sonavel {

std::optional<ColumnDateTime> readDateText(std::string_view text) {
    const std::optional<DateTime> day = parseDateText(text);
    if (!day)
        return std::nullopt;
    return ColumnDateTime{day->year, static_cast<unsigned>(day->month), static_cast<unsigned>(day->day), 0, 0,
                          0};
}

} // namespace sonavel
