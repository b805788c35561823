#pragma once

#include "platform/stage_end.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavel {

// The laboratory's own data that every report carries: who the laboratory is, its accreditation, its
// equipment and rooms, the standards it works to and what it states about uncertainty. It lives in a
// folder outside the installation ("profile.ini" and the logo and accreditation mark it names), so an
// upgrade of the program never touches it.
//
// Texts that a report prints in its own language hold a Polish and an English version; where the
// profile gives no English version of a short text, the English report prints the Polish one.

struct BilingualText {
    std::string polish;
    std::string english;

    bool operator==(const BilingualText&) const = default;
};

// One instrument of a measurement kind ("tube" or "chamber").
struct LabEquipment {
    std::string kind;
    BilingualText name;
    std::string type;
    std::string serial;
    std::string calibrated; // last calibration, YYYY-MM-DD

    bool operator==(const LabEquipment&) const = default;
};

// One impedance tube; `size` is the word of the tube export ("Large" or "Small").
struct LabTube {
    std::string size;
    BilingualText name;
    std::string diameter;  // inner diameter, mm (number text with a point)
    std::string spacing;   // microphone spacing, mm
    std::string lowLimit;  // lowest band of its working range, Hz
    std::string highLimit; // highest band, Hz

    bool operator==(const LabTube&) const = default;
};

struct LabChamber {
    BilingualText name;
    std::string volume;  // m³
    std::string surface; // total surface of the room, m²

    bool operator==(const LabChamber&) const = default;
};

struct LabProfile {
    std::filesystem::path folder;
    std::filesystem::path file; // folder / "profile.ini"
    bool example = false;       // the shipped example, or a copy of it not yet made the laboratory's own

    BilingualText name;
    BilingualText address; // line breaks kept
    std::string phone;
    std::string email;
    std::string web;
    std::optional<std::filesystem::path> logo; // absolute

    BilingualText accreditationBody;
    std::string accreditationNumber;
    std::optional<std::filesystem::path> accreditationMark; // absolute
    std::vector<std::string> accreditedKinds;               // kinds whose methods the scope covers
    BilingualText scopeTube;
    BilingualText scopeChamber;

    BilingualText performedRole;    // above the names of those who measured
    BilingualText approvedRole;     // above the name of the head of work
    BilingualText approvedFunction; // below it

    std::vector<LabTube> tubes;
    std::optional<LabChamber> chamber;
    std::vector<LabEquipment> equipment;

    BilingualText standardTube;     // the tube method, with its edition
    BilingualText standardChamber;  // the reverberation room method
    BilingualText standardRating;   // single-number rating of absorption
    BilingualText standardDLa;      // DL-alpha rating
    BilingualText standardSpectrum; // traffic noise spectrum of the DL-alpha rating
    BilingualText standardAir;      // air absorption

    BilingualText uncertaintyTube;
    BilingualText uncertaintyChamber;
    BilingualText mountingTube;

    bool accredited(std::string_view kind) const;
};

// A profile that cannot be found or read, or that breaks a rule; the message names the file, and where
// it helps the section, the line and the key.
class LabProfileError : public StageError {
public:
    using StageError::StageError;
};

inline constexpr const char* labProfileFileName = "profile.ini";

// Where the profile is: LAB_PROFILE from the environment, else from the first sonavel.ini that names
// it (beside the executable, then in the user's config folder; a relative path counts from that
// file's folder), else "lab" in the user's config folder ($XDG_CONFIG_HOME/sonavel/lab/).
struct LabProfileLocation {
    std::filesystem::path folder; // absolute
    std::string source;           // how it was found, for messages
};
LabProfileLocation labProfileLocation();

// The example profile shipped with the program: "lab-profile-example" beside the executable.
std::filesystem::path exampleLabProfileFolder();

// Reads and checks the profile in `folder`. With a kind ("tube" or "chamber") the data that kind's
// reports need must be there too: its tubes or its room, its standards, uncertainty and equipment.
LabProfile readLabProfile(const std::filesystem::path& folder, std::string_view kind = {});

// Reads the profile that the settings name, for a report of `kind`, and prints a warning line when it
// is the example or lies inside the installation, where an upgrade would replace it.
LabProfile loadLabProfileForReport(std::string_view kind);

// The warnings that loadLabProfileForReport prints for a profile.
std::vector<std::string> labProfileWarnings(const LabProfile& profile);

} // namespace sonavel
