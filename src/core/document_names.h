#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace sonavel {

// The names of a report's documents: as a person says them, and as the files they are written to.

// Where the engine's log of a failed document is kept: the job name and this suffix, a name that
// the clean-up of the engine's by-products leaves alone.
inline constexpr std::string_view failedLogSuffix = "-błąd.txt";

// The report folder's list of the documents the last run set out to make, one job name a line: the
// next run removes them before it typesets anything (retirePreviousDocuments).
inline constexpr std::string_view documentListFile = ".sonavel-dokumenty.txt";

// A person's name of a report card from its job name: "reportCardPianka PU 25PL" gives
// "Karta: Pianka PU 25 (PL)", "raportAlphaEN" gives "Karta: raportAlpha (EN)".
std::string reportCardTitle(std::string_view jobName);
// "Raport główny (PL)" or "Raport główny (EN)".
std::string mainReportTitle(bool english);

// A file-name stem that fits `maxBytes` bytes and holds no "/": the name itself when it does, else
// its readable start (a "/" turned into "_"), "-", eight hex digits of a hash of the whole name, and
// its language suffix ("PL" or "EN") when it ends with one, so that different names stay different
// and a report still tells its cards' languages apart.
std::string fittingFileStem(std::string_view name, std::size_t maxBytes);

// The longest job name whose files can be written in `folder`: the folder's file-name limit less
// the longest suffix the program adds to a job name.
std::size_t jobNameLimit(const std::filesystem::path& folder);

// The job name under which a document's files can be written in `folder`.
std::string documentJobName(std::string_view name, const std::filesystem::path& folder);

} // namespace sonavel
