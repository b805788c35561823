// Runs the update check the way the launcher does: a banner with its version and arguments, the
// check, then a line where the launcher would show its main window. Built as two versions for the
// full-update test. "--debug" as the first argument asks for the debug form; "--version" alone
// answers as the program does when sonavel-release packs it.
#include "update/update_client.h"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::cout << PROBE_VERSION << std::endl;
        return 0;
    }
    std::cout << "SONAVEL " << PROBE_VERSION;
    for (int i = 1; i < argc; ++i)
        std::cout << " " << argv[i];
    std::cout << std::endl;
    const bool debug = argc > 1 && std::string(argv[1]) == "--debug";
    sonavel::CheckForUpdates(PROBE_VERSION, debug);
    std::cout << "main window" << std::endl;
    return 0;
}
