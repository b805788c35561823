/*
 * Handles the two command-line actions on the laboratory profile: making the user's profile by
 * copying the shipped example, and checking the profile as the reports will read it. Both first
 * ask labProfileLocation where the profile belongs, print their messages in Polish, and return an
 * exit status. Any exception they throw is caught in runLabProfileCommand and turned into status
 * 1.
 */
#include "core/lab_profile_command.h"

#include "core/lab_profile.h"
#include "platform/log.h"

#include <iostream>
#include <system_error>

namespace sonavel {
namespace fs = std::filesystem;

namespace {

int createCommand() {
    const LabProfileLocation location = labProfileLocation();
    // False means profile.ini was already there; that is reported but still exits 0, so repeated
    // runs are harmless.
    if (!createLabProfile(exampleLabProfileFolder(), location.folder)) {
        plainLine("Profil laboratorium już istnieje: " + (location.folder / labProfileFileName).string() +
                  " (" + location.source + "); zostawiam go bez zmian.");
        return 0;
    }
    plainLine("Utworzono profil laboratorium z przykładu: " +
              (location.folder / labProfileFileName).string() + " (" + location.source + ").");
    plainLine("Wpisz do niego dane laboratorium, podmień logo i znak akredytacji, a na końcu usuń wiersz "
              "\"example = yes\": do tego czasu każdy raport jest oznaczony jako przykład.");
    plainLine("Sprawdzenie profilu: sonavel --check-lab-profile");
    return 0;
}

// Every kind is checked, so that one run lists what each kind's reports still lack. The example is no
// laboratory's profile: while it says so, the check fails, so that a script that checks before
// issuing reports stops.
int checkCommand() {
    const LabProfileLocation location = labProfileLocation();
    // Without a kind only the common rules are checked; a failure here throws past the per-kind
    // loop, so no kind lines are printed.
    const LabProfile profile = readLabProfile(location.folder);
    plainLine("Profil laboratorium: " + profile.file.string() + " (" + location.source + ")");
    for (const std::string& warning : labProfileWarnings(profile))
        plainLine(warning);
    // The example fails the check even when both kinds turn out complete.
    int status = profile.example ? 1 : 0;
    for (const auto& [kind, label] : {std::pair{"tube", "raporty rury impedancyjnej"},
                                      std::pair{"chamber", "raporty komory pogłosowej"}}) {
        try {
            readLabProfile(location.folder, kind);
            plainLine(std::string(label) + ": profil kompletny");
        } catch (const LabProfileError& error) {
            plainLine(std::string(label) + ": " + error.what());
            status = 1;
        }
    }
    return status;
}

} // namespace

bool createLabProfile(const fs::path& example, const fs::path& folder) {
    std::error_code ec;
    // Only profile.ini decides; a folder holding other files still gets the copy.
    if (fs::exists(folder / labProfileFileName, ec))
        return false;
    if (!fs::is_regular_file(example / labProfileFileName, ec))
        throw LabProfileError("nie ma przykładowego profilu laboratorium " +
                              (example / labProfileFileName).string() +
                              " (program zainstalowano niekompletnie?)");
    fs::create_directories(folder, ec);
    if (ec)
        throw LabProfileError("nie można utworzyć folderu profilu laboratorium " + folder.string() + ": " +
                              ec.message());
    // skip_existing keeps files already in the folder, for example a logo placed there earlier,
    // instead of overwriting them.
    fs::copy(example, folder, fs::copy_options::recursive | fs::copy_options::skip_existing, ec);
    if (ec)
        throw LabProfileError("nie można skopiować przykładowego profilu laboratorium do " + folder.string() +
                              ": " + ec.message());
    return true;
}

std::optional<int> runLabProfileCommand(const std::vector<std::string>& arguments) {
    // Exactly one argument is recognised; "--check-lab-profile x" returns nothing and is left to
    // the caller.
    if (arguments.size() != 1 ||
        (arguments[0] != "--create-lab-profile" && arguments[0] != "--check-lab-profile"))
        return std::nullopt;
    try {
        return arguments[0] == "--create-lab-profile" ? createCommand() : checkCommand();
    } catch (const std::exception& error) {
        std::cerr << "Błąd: " << error.what() << std::endl;
        return 1;
    }
}

} // namespace sonavel
