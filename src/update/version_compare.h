#pragma once

#include <compare>
#include <optional>
#include <string_view>
#include <vector>

namespace sonavel {

// The numeric parts of a version text such as "1.2.12"; none when the text is not digits separated
// by single dots.
std::optional<std::vector<unsigned long>> versionParts(std::string_view version);

// Compares part by part as numbers, so "1.2.12" < "1.10.0"; missing trailing parts count as 0
// ("1.2" == "1.2.0"). Both texts must be valid versions (see versionParts).
std::strong_ordering compareVersions(std::string_view left, std::string_view right);

} // namespace sonavel
