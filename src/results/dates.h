#pragma once

#include "db/value.h"

#include <optional>
#include <string>
#include <string_view>

namespace sonavel::results {

// "2026-01-31": four digits of the year, two of the month and of the day, a day the month has;
// nothing for any other text.
std::optional<ColumnDateTime> readIsoDate(std::string_view text);
// A DATETIME as the server writes it ("2026-01-31 00:00:00"), or its date alone.
std::optional<ColumnDateTime> readServerDateTime(std::string_view text);
// The following day, at midnight.
ColumnDateTime nextDay(const ColumnDateTime& day);

// "2026-01-31" for files; "31.01.2026" for people.
std::string isoDate(const ColumnDateTime& day);
std::string dottedDate(const ColumnDateTime& day);

} // namespace sonavel::results
