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

// One instrument of a measurement kind ("tube" or "chamber"), with its calibration history, so that a
// report made again later lists the instrument as it stood on the day of the measurement.
struct LabEquipment {
    std::string kind;
    BilingualText name;
    std::string type;
    std::string serial;
    std::vector<std::string> calibrations; // YYYY-MM-DD, oldest first
    std::optional<int> intervalMonths;     // how long a calibration holds; nothing: not checked
    std::string since;                     // in service from (YYYY-MM-DD); empty: from the start
    std::string until;                     // in service until (YYYY-MM-DD); empty: still in service

    bool operator==(const LabEquipment&) const = default;
};

// One person who may approve the reports of the kinds listed.
struct LabApprover {
    BilingualText name;     // as it stands under the signature, degrees included
    BilingualText function; // below the name
    std::vector<std::string> kinds;

    bool operator==(const LabApprover&) const = default;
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
    // The laboratory's way of measuring, which a job's workbook may override.
    BilingualText decayMethod;       // how the decays are obtained (interrupted noise, impulse response)
    std::string sourcePositions;     // number of sound source positions
    std::string microphonePositions; // number of microphone positions
    BilingualText diffusers;         // the room's diffusers

    bool operator==(const LabChamber&) const = default;
};

// The Polish name of the document the reports are: the standard's "sprawozdanie z badań", or
// "raport z badań" where the laboratory keeps its older wording.
enum class ReportTerm { Sprawozdanie, Raport };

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
    ReportTerm reportTerm = ReportTerm::Sprawozdanie;

    BilingualText accreditationBody;
    std::string accreditationNumber;
    std::optional<std::filesystem::path> accreditationMark; // absolute
    std::vector<std::string> accreditedKinds;               // kinds whose methods the scope covers
    BilingualText scopeTube;
    BilingualText scopeChamber;
    // Results of an accredited kind that the scope does not cover ("impedance", "dla", ...): the
    // reports mark them.
    std::vector<std::string> excludedTube;
    std::vector<std::string> excludedChamber;

    BilingualText performedRole; // above the names of those who measured
    BilingualText approvedRole;  // above the approver's name
    std::vector<LabApprover> approvers;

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
    // The results of the kind that its accreditation does not cover.
    const std::vector<std::string>& excluded(std::string_view kind) const;
    // The approvers of the kind, in the profile's order.
    std::vector<const LabApprover*> approversOf(std::string_view kind) const;
};

// The result names that `excluded.<kind>` may list.
const std::vector<std::string_view>& excludableResults(std::string_view kind);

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
