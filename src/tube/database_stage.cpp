#include "core/loaders_and_exporters.h"
#include "db/connector.h"
#include "platform/dialogs.h"
#include "platform/log.h"
#include "platform/stage_end.h"
#include "tube/report_stage.h"
#include "tube/upload.h"

#include <tuple>

namespace sonavel {

void ImpedanceTubeReportGenerator::add_results_do_db() {
    if (filename_csv.empty()) {
        // Stage 3 on its own: no start folder, and lastPath.txt stays as it is.
        for (auto [target, label, pattern] :
             {std::tuple{&filename_csv, "Arkusz kalkulacyjny - dane", "*.xlsm"},
              std::tuple{&filename_csv_data, "Arkusz kalkulacyjny - wyniki", "*.xls"}}) {
            *target = dialogs().openFile(FileRequest{{label, pattern}, "", ""});
            if (target->empty()) {
                logLine("Nie wybrano pliku, kończę pracę");
                throw StageEnded{};
            }
        }
    }
    book = openWorkbook(filename_csv);
    book_data = openWorkbook(filename_csv_data);
    // The database receives the plain texts, so nothing is escaped for TeX here.
    loadXlsData(*book, definitionsConfig, false);
    loadXlsData(*book, dbConfig, false);
    loadXlsData(*book_data, reportCardConfig, false);
    for (const MappingTable* table : {&definitionsConfig, &dbConfig})
        checkMappedCells(*book, *table, impedanceTubeNumberEntries());
    checkMappedCells(*book_data, reportCardConfig, impedanceTubeNumberEntries());
    fix_formatting();
    // After stage 2 its samples are used as they are, with the names confirmed there; alone, the
    // operator confirms every sample again, but is asked for no photo.
    if (!results)
        results = load_sample_results(true);
    runDatabaseStep([this](dbConnector& connector) {
        upload_impedance_tube_results(connector.session(), definitionsConfig, dbConfig, reportCardConfig,
                                      *results);
    });
}

} // namespace sonavel
