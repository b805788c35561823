#include "chamber/report_stage.h"
#include "chamber/upload.h"
#include "core/loaders_and_exporters.h"
#include "db/connector.h"
#include "platform/dialogs.h"
#include "platform/log.h"
#include "platform/stage_end.h"

namespace sonavel {

void ReverberationChamberReportGenerator::add_results_do_db() {
    if (filename_csv.empty()) {
        // Stage 3 on its own: no start folder, and lastPath.txt stays as it is.
        filename_csv = dialogs().openFile(FileRequest{{"Arkusz kalkulacyjny", "*.xlsm"}, "", ""});
        if (filename_csv.empty()) {
            logLine("Nie wybrano pliku, kończę pracę");
            throw StageEnded{};
        }
    }
    book = openWorkbook(filename_csv);
    // The database receives the plain texts, so nothing is escaped for TeX here.
    loadXlsData(*book, definitionsConfig, false);
    loadXlsData(*book, dbConfig, false);
    loadXlsData(*book, reportConfig, false);
    checkLoadedCells({&definitionsConfig, &dbConfig, &reportConfig});
    // After stage 2 its result tables are filed as the cards showed them; alone, they are read here.
    if (!results)
        results = load_sample_results();
    runDatabaseStep([this](dbConnector& connector) {
        upload_reverberation_results(connector.session(), definitionsConfig, dbConfig, reportConfig,
                                     *results);
    });
}

} // namespace sonavel
