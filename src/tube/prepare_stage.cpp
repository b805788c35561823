#include "tube/prepare_stage.h"

#include "platform/dialogs.h"
#include "platform/file_set.h"
#include "platform/files.h"
#include "platform/job_lock.h"
#include "platform/log.h"
#include "platform/stage_end.h"

#include <filesystem>
#include <system_error>

namespace sonavel::impedance_tube {
namespace fs = std::filesystem;

namespace {

constexpr const char* templateFile = "excel/resultsSheet.xlsm";
constexpr const char* workbookName = "resultsSheet.xlsm";

// The operator may have filled in the workbook already; replacing it is their decision.
bool mayReplace(const fs::path& workbook) {
    return dialogs().askYesNo(
        "Arkusz wyników już istnieje",
        "W wybranym folderze jest już plik " + workbook.string() +
            ".\nCzy zastąpić go pustym szablonem? Wpisane w nim dane zostaną utracone.");
}

} // namespace

void main(const std::string& path) {
    enterResourceFolder(path);

    const std::string chosen = dialogs().chooseFolder(readLastPath(lastPathFileName));
    if (chosen.empty()) {
        logLine("Nie wybrano folderu, kończę pracę");
        return;
    }
    writeFileAtomic(lastPathFileName, chosen);
    // The chosen folder is the job folder of the later stages, which read the workbook from it.
    const JobLock lock(chosen);

    const fs::path source = fs::absolute(templateFile);
    std::error_code ec;
    if (!fs::is_regular_file(source, ec))
        throw StageError("brak szablonu arkusza wyników: " + source.string());

    const fs::path target = fs::path(chosen) / workbookName;
    if (fs::exists(target, ec) && !mayReplace(target)) {
        logLine("Pozostawiono istniejący plik " + target.string() + " bez zmian");
        logLine("Koniec");
        return;
    }
    FileSet files(chosen);
    files.copy(source, workbookName);
    files.commit();
    logLine("Koniec");
}

} // namespace sonavel::impedance_tube
