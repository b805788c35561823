#include "core/report_card.h"

#include "core/document_names.h"
#include "core/loaders_and_exporters.h"
#include "core/report_card.h"
#include "core/typesetting.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/log.h"

#include <map>

namespace sonavel {

void generateReportCard(const std::string& filename, const MappingTable& report_card_config,
                        const std::string& report_path, const std::string& latex_files_path,
                        const std::string& title) {
    logLine("Generowanie pliku konfiguracyjnego " + filename);
    // Every entry of a card's settings is written under its key, whatever its macro slot holds.
    std::map<std::string, std::string> values;
    for (const auto& [key, entry] : report_card_config)
        values[key] = entry.value;
    writeTextAtomic(report_path + "reportCardConfig.tex",
                    replaceDefinitions(readText("latex/reportCardConfigBase.tex"), values));
    logLine("Generowanie karty pomiarowej " + filename);
    EngineLog log(report_path + "latexOut.log");
    typesetDocument({DocumentKind::ReportCard, title.empty() ? reportCardTitle(filename) : title,
                     documentJobName(filename, report_path)},
                    latex_files_path, "reportCardFramePL.tex", report_path, log, 1);
}

} // namespace sonavel
