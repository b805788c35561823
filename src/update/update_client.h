#pragma once

#include "update/auto_update_client.h"
#include "update/client_config.h"

#include <iosfwd>
#include <string>

namespace sonavel {

// Asks the update site for a version newer than `version` and, with the operator's consent on the
// console, downloads it, puts it in place of this installation and restarts into it. Returns when
// there is nothing to install, the operator declines, the download or the installation fails, and
// in the debug form after the download.
void CheckForUpdates(const std::string& version, bool debug);

// The download's progress hook: one console line that rewrites itself.
void print_status_info(const StatusInfo& info);

// "[#########-----------]  45%   1.2 MiB / 2.7 MiB  pobieranie"
std::string statusLine(const StatusInfo& info);

// Writes status lines to a stream: while bytes arrive each line replaces the last one (carriage
// return, padded over the longer old text); any other status ends the line.
class StatusPrinter {
public:
    explicit StatusPrinter(std::ostream& out) : out_(out) {}
    void operator()(const StatusInfo& info);

private:
    std::ostream& out_;
    std::size_t shownWidth_ = 0;
};

// The console of the check: the answer is read from `in`, messages go to `out`, progress to the hook.
struct UpdateConsole {
    std::istream& in;
    std::ostream& out;
    AutoUpdateClient::ProgressHook progress;
};

// CheckForUpdates with its settings, console and machine given.
void checkForUpdatesWith(const std::string& version, bool debug, const ClientConfig& config,
                         const UpdateConsole& console, const UpdateEnvironment& environment);

} // namespace sonavel
