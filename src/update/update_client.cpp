/*
 * Runs the update check at start: clears what earlier updates left behind, asks AutoUpdateClient
 * for a newer release on the stable channel, asks the operator on the console, downloads, waits
 * and then hands over to extractAndRestart. Progress arrives as StatusInfo and is drawn as one
 * console line rewritten in place. Failures are printed rather than thrown, so the program goes on
 * in its current version.
 */
#include "update/update_client.h"

#include "update/installation.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iostream>

namespace sonavel {
namespace {

constexpr const char* channel = "stable";
constexpr std::chrono::seconds restartDelay{10};

void line(std::ostream& out, const std::string& text) {
    out << text << '\n' << std::flush;
}

std::string amount(std::uint64_t bytes) {
    constexpr std::array units{"KiB", "MiB", "GiB"};
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < units.size()) {
        value /= 1024;
        ++unit;
    }
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1).ptr;
    return std::string(buffer, end) + " " + units[unit];
}

// Counts the bytes that are not of the form 10xxxxxx, one per UTF-8 character, so padding matches
// what the terminal shows for multi-byte text.
std::size_t codePoints(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace

std::string statusLine(const StatusInfo& info) {
    constexpr std::uint64_t barWidth = 20;
    // A total of 0 draws an empty bar at 0%. A downloaded count past the total is clamped for the
    // bar and the percent but printed as it is.
    const std::uint64_t done = info.total == 0 ? 0 : std::min(info.downloaded, info.total);
    const std::uint64_t percent = info.total == 0 ? 0 : done * 100 / info.total;
    // 5 MiB of 20 MiB gives percent 25 and 5 of 20 cells filled.
    const std::uint64_t filled = info.total == 0 ? 0 : done * barWidth / info.total;
    std::string percentText = std::to_string(percent) + "%";
    // Right-aligns the percent in 4 columns: "100%" gets no space, "25%" one and "5%" two.
    percentText.insert(0, 4 - std::min<std::size_t>(4, percentText.size()), ' ');
    return "[" + std::string(filled, '#') + std::string(barWidth - filled, '-') + "] " + percentText + "  " +
           amount(info.downloaded) + " / " + amount(info.total) + "  " + info.status;
}

void StatusPrinter::operator()(const StatusInfo& info) {
    const std::string text = statusLine(info);
    const std::size_t width = codePoints(text);
    // '\r' returns to the start of the line, and the spaces cover whatever a longer previous line
    // left.
    out_ << '\r' << text;
    if (width < shownWidth_)
        out_ << std::string(shownWidth_ - width, ' ');
    // Only a downloading line stays open to be overwritten; any other status ends the line, and
    // the next line starts from width 0.
    if (info.status == statusDownloading) {
        shownWidth_ = width;
    } else {
        out_ << '\n';
        shownWidth_ = 0;
    }
    out_ << std::flush;
}

void print_status_info(const StatusInfo& info) {
    // A single printer for the whole process keeps the shown width from one call to the next.
    static StatusPrinter printer(std::cout);
    printer(info);
}

void checkForUpdatesWith(const std::string& version, bool debug, const ClientConfig& config,
                         const UpdateConsole& console, const UpdateEnvironment& environment) {
    std::ostream& out = console.out;
    try {
        // Each start clears what the last update left behind, the replaced version among it.
        removeUpdateLeftovers(environment.installation);
        if (config.UPDATE_URLS.empty()) {
            line(out, "Sprawdzanie aktualizacji wyłączone: nie ustawiono UPDATE_URLS");
            return;
        }
        AutoUpdateClient client(config, channel, environment, console.progress);
        const auto update = client.updateCheck(config.APP_NAME, version);
        if (!update) {
            line(out, "No updates avalible");
            return;
        }
        line(out, "Update avalible");
        out << "Would you like to start an update y/n [y]:" << std::flush;
        std::string answer;
        if (!std::getline(console.in, answer)) {
            // Nothing will ever be typed (no console): decline, and end the prompt's line.
            out << '\n' << std::flush;
            return;
        }
        // Drops the '\r' of an answer typed with CRLF.
        if (!answer.empty() && answer.back() == '\r')
            answer.pop_back();
        // An empty answer takes the default y; any answer but exactly "y" declines.
        if (!answer.empty() && answer != "y")
            return;
        client.download(*update);
        // When the download did not complete, nothing further happens.
        if (!client.isDownloaded())
            return;
        line(out, "Extracting update and restarting...");
        // Waits 10 seconds before installing. With debug the update stops after the wait, and
        // nothing is replaced.
        environment.wait(restartDelay);
        if (debug)
            return;
        // A failed installation is printed here and the function returns normally, so the running
        // version stays in use.
        try {
            client.extractAndRestart();
        } catch (const std::exception& error) {
            line(out, "Nie udało się zainstalować aktualizacji: " + std::string(error.what()) +
                          "; program działa dalej w wersji " + version);
        }
    } catch (const ConfigError& error) {
        line(out, "Błąd ustawień aktualizacji: " + std::string(error.what()));
    } catch (const UpdateError& error) {
        line(out, error.what());
    } catch (const std::exception& error) {
        line(out, "Nie można sprawdzić aktualizacji: " + std::string(error.what()));
    }
}

void CheckForUpdates(const std::string& version, bool debug) {
    const UpdateConsole console{std::cin, std::cout, print_status_info};
    // clientConfig() and processUpdateEnvironment() are called inside this try, before
    // checkForUpdatesWith's own handlers apply, so their exceptions are printed too.
    try {
        checkForUpdatesWith(version, debug, clientConfig(), console, processUpdateEnvironment());
    } catch (const std::exception& error) {
        line(std::cout, "Nie można sprawdzić aktualizacji: " + std::string(error.what()));
    }
}

} // namespace sonavel
