#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sonavel {

// Copies the example profile's files into `folder` (created when missing) and returns true; returns
// false and copies nothing when `folder` already holds a profile. Throws LabProfileError when the example
// is missing or a file cannot be copied.
bool createLabProfile(const std::filesystem::path& example, const std::filesystem::path& folder);

// The laboratory profile commands of the sonavel executable:
//   --create-lab-profile  makes the user's profile from the example, where the settings say (an
//                         existing profile is left as it is);
//   --check-lab-profile   reads the profile as a report would and prints what is wrong with it; exit
//                         status 1 when a kind's reports lack something or the profile is still the
//                         example.
// Returns the process's exit status, or nothing when the arguments are not one of these commands.
std::optional<int> runLabProfileCommand(const std::vector<std::string>& arguments);

} // namespace sonavel
