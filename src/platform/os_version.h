#pragma once

#include <optional>

namespace sonavel {

// The major version number as Windows reports it; none on other systems.
std::optional<int> windowsMajorVersion();

} // namespace sonavel
