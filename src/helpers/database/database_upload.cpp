/*
 * Builds and commits the two kinds of result upload, including the operator's choice of a
 * material. The chamber kind fills a measurement and a candidate material, then checks the result
 * tables the report flags ask for. It lets the operator pick an existing material or keep the new
 * one, adds one or two results of each requested kind, and commits once. The tube kind adds one
 * measurement plus a new material and a result for each sample, then commits once. PendingGuard
 * makes any exception before the commit drop what the session was given.
 */
#include "helpers/database/database_upload.h"

#include "helpers/database/database_fills.h"
#include "helpers/database/database_unit_of_work.h"
#include "platform/dialogs.h"
#include "platform/log.h"
#include "platform/stage_end.h"

#include <stdexcept>

namespace sonavel {
namespace {

constexpr std::string_view reportConfigName = "reportConfig";

// Forgets what an upload handed over when it ends before its commit, so that nothing of it can be
// written by a later commit of the same connector.
class PendingGuard {
public:
    // Counts the exceptions already in flight at construction, so only an exception thrown after
    // this point triggers the discard, even if the guard is destroyed during an outer unwinding.
    explicit PendingGuard(UnitOfWork& session) : session_(session), exceptions_(std::uncaught_exceptions()) {}
    ~PendingGuard() {
        if (std::uncaught_exceptions() > exceptions_)
            session_.discardPending();
    }
    PendingGuard(const PendingGuard&) = delete;
    PendingGuard& operator=(const PendingGuard&) = delete;

private:
    UnitOfWork& session_;
    int exceptions_;
};

bool eitherFlag(const MappingTable& reportConfig, const char* polish, const char* english) {
    return flagSet(reportConfig, reportConfigName, polish) ||
           flagSet(reportConfig, reportConfigName, english);
}

// The tables the flags ask for, checked before the operator is asked anything.
void checkRequestedTables(const ReverbResults& results, bool alpha, bool area, bool fotele) {
    // With alpha and fotele set, for example, it checks "alpha" and "alpha_ludzie". Each call is
    // made only for its throw.
    for (const auto& [requested, table] : {std::pair{alpha, "alpha"}, std::pair{area, "a"}}) {
        if (!requested)
            continue;
        requestedResultTable(results, table);
        if (fotele)
            requestedResultTable(results, std::string(table) + "_ludzie");
    }
}

} // namespace

std::string entryText(UnitOfWork& session, Record& record) {
    if (record.recordClass() == records::Materialy) {
        // A material's text includes its producer, reached through the zleceniodawcy link.
        const auto producer = session.follow(record, "zleceniodawcy");
        return materialShortForm(record, producer.get());
    }
    if (record.recordClass() == records::Zleceniodawcy)
        return clientShortForm(record);
    // Other classes join every bound field's text with single spaces.
    std::string text;
    for (const auto& field : record.binding().fields)
        text += (text.empty() ? "" : " ") + record.text(field.field);
    return text;
}

std::pair<RecordPtr, bool> compareEntriesWithDb(UnitOfWork& session, std::string_view class_type,
                                                const RecordPtr& entry) {
    const auto rows = session.list(class_type);
    std::vector<std::string> texts;
    texts.reserve(rows.size());
    for (const auto& row : rows)
        texts.push_back(entryText(session, *row));
    // The operator sees every existing row of the class next to the new entry and picks one of
    // them, the new entry, or nothing.
    const EntryChoice choice = dialogs().chooseEntry(texts, entryText(session, *entry));
    switch (choice.kind) {
    case EntryChoice::Kind::Existing:
        if (choice.index >= rows.size())
            throw std::logic_error("entry choice outside the listed rows");
        return {rows[choice.index], false};
    case EntryChoice::Kind::New:
        return {entry, true};
    case EntryChoice::Kind::None:
        break;
    }
    // Choosing nothing gives a null record, which the caller treats as the end of the stage.
    return {nullptr, false};
}

void uploadReverberationResults(UnitOfWork& session, const MappingTable& mainDict,
                                const MappingTable& dbConfig, const MappingTable& reportConfig,
                                const ReverbResults& results) {
    PendingGuard guard(session);
    // The measurement and material are filled before the dialog, so a bad date or area stops the
    // stage before the operator is asked anything.
    auto pomiar = session.create(records::Pomiary);
    Pomiary::set_reverb_data(*pomiar, mainDict, dbConfig);
    auto newMaterial = session.create(records::Materialy);
    Materialy::set_data(*newMaterial, mainDict, dbConfig);

    const bool alpha = eitherFlag(reportConfig, "raportAlphaPL", "raportAlphaEN");
    const bool area = eitherFlag(reportConfig, "raportAPL", "raportAEN");
    const bool fotele = flagSet(reportConfig, reportConfigName, "fotele");
    checkRequestedTables(results, alpha, area, fotele);

    const auto [material, isNew] = compareEntriesWithDb(session, records::Materialy, newMaterial);
    if (!material) {
        logLine("Nie wybrano materialu, kończę pracę");
        // The stage ends here without a commit.
        throw StageEnded{};
    }
    if (alpha) {
        const auto addAlpha = [&](const std::string& table, std::optional<bool> people) {
            auto result = session.create(records::WynikiPoglosowaAlpha);
            // results.at cannot throw here, since checkRequestedTables found every table this
            // lambda is given.
            WynikiPoglosowaAlpha::set_data(session, *result, results.at(table), pomiar, material, mainDict,
                                           reportConfig, people);
            session.add(result);
        };
        if (fotele) {
            // With fotele, the plain table is stored with the flag false and the _ludzie table
            // with the flag true.
            addAlpha("alpha", false);
            addAlpha("alpha_ludzie", true);
        } else {
            addAlpha("alpha", std::nullopt);
        }
    }
    if (area) {
        const auto addArea = [&](const std::string& table, std::optional<bool> people) {
            auto result = session.create(records::WynikiPoglosowaA);
            WynikiPoglosowaA::set_data(*result, results.at(table), pomiar, material, people);
            session.add(result);
        };
        if (fotele) {
            addArea("a", false);
            addArea("a_ludzie", true);
        } else {
            addArea("a", std::nullopt);
        }
    }
    // An existing row is only linked.
    if (isNew)
        session.add(material);
    session.add(pomiar);
    // One commit writes the results, the material if it is new, and the measurement together.
    session.commit();
    logLine("Wyniki dodano do bazy danych");
}

void uploadImpedanceTubeResults(UnitOfWork& session, const MappingTable& mainDict,
                                const MappingTable& dbConfig, const MappingTable& reportCardConfig,
                                const std::vector<measurement>& results) {
    PendingGuard guard(session);
    auto pomiar = session.create(records::Pomiary);
    Pomiary::set_impedance_tube_data(*pomiar, mainDict, dbConfig, reportCardConfig);
    session.add(pomiar);
    for (const measurement& sample : results) {
        auto material = session.create(records::Materialy);
        Materialy::set_data_impedance(*material, sample, mainDict, dbConfig);
        auto result = session.create(records::WynikiImpedancyjnaAlpha);
        // impedanceBandValues can throw for a later sample after earlier ones were added. The
        // guard then discards them all, so no sample is written on its own.
        WynikiImpedancyjnaAlpha::set_data(*result, impedanceBandValues(sample), pomiar, material);
        session.add(result);
        session.add(material);
    }
    session.commit();
    logLine("Wyniki dodano do bazy danych");
}

} // namespace sonavel
