/*
 * Tells whether a measurement is already stored, and asks the operator before a duplicate is
 * filed. It joins the measurements table to a result table and to the materials table through the
 * foreign keys that the session's bindings name. storedMeasurements runs one parameterised query
 * per result class and merges the keys it finds. mayFileMeasurement turns a non-empty result into
 * a yes/no question, and into a log line when the answer is no.
 */
#include "db/stored_measurements.h"

#include "db/catalogue.h"
#include "db/database_error.h"
#include "db/unit_of_work.h"
#include "platform/dialogs.h"
#include "platform/log.h"

#include <set>

namespace sonavel {
namespace {

// Finds the table's foreign key to the named table and throws DatabaseError when the binding has
// none, so a missing link stops the lookup instead of building a join on an absent column.
const LinkBinding& linkOf(const TableBinding& table, std::string_view name) {
    const LinkBinding* link = table.linkNamed(name);
    if (link == nullptr)
        throw DatabaseError("tabela " + table.table + " nie ma klucza obcego do tabeli " + std::string(name));
    return *link;
}

// The measurements whose result rows in `results` link them to a material of one of the names.
std::string measurementsThroughResults(UnitOfWork& session, const TableBinding& results, std::size_t names) {
    const TableBinding& measurements = session.binding(records::Pomiary);
    const TableBinding& materials = session.binding(records::Materialy);
    const LinkBinding& measurement = linkOf(results, "pomiary");
    const LinkBinding& material = linkOf(results, "materialy");
    std::string placeholders;
    // One placeholder per name, e.g. 3 names give "?, ?, ?". Zero names would give an empty IN
    // list, but storedMeasurements returns before asking for one.
    for (std::size_t i = 0; i < names; ++i)
        placeholders += i == 0 ? "?" : ", ?";
    // DISTINCT keeps one key per measurement even when several of its result rows match the names.
    return "SELECT DISTINCT p." + quoteIdentifier(measurements.primaryKey) + " FROM " +
           quoteIdentifier(measurements.table) + " p JOIN " + quoteIdentifier(results.table) + " r ON r." +
           quoteIdentifier(measurement.column) + " = p." + quoteIdentifier(measurement.referredColumn) +
           " JOIN " + quoteIdentifier(materials.table) + " m ON m." +
           quoteIdentifier(material.referredColumn) + " = r." + quoteIdentifier(material.column) +
           " WHERE p." + quoteIdentifier("zleceniodawca_id") + " = ? AND p." +
           quoteIdentifier("data_pomiaru") + " = ? AND m." + quoteIdentifier("nazwa") + " IN (" +
           placeholders + ")";
}

// Keys joined by commas for the question and the log line, e.g. {12, 40} gives "12, 40".
std::string numbers(const std::vector<std::int64_t>& keys) {
    std::string text;
    for (const std::int64_t key : keys)
        text += (text.empty() ? "" : ", ") + std::to_string(key);
    return text;
}

} // namespace

std::vector<std::int64_t> storedMeasurements(UnitOfWork& session, const MeasurementIdentity& measurement) {
    if (measurement.materialNames.empty())
        return {};
    // The parameter order must follow the placeholders: client, then date, then the names in the
    // order the IN list takes them.
    std::vector<Value> parameters{measurement.clientId, measurement.date};
    parameters.insert(parameters.end(), measurement.materialNames.begin(), measurement.materialNames.end());
    // A set merges a measurement found through more than one result class and yields the keys
    // sorted.
    std::set<std::int64_t> keys;
    for (const std::string_view resultClass : measurement.resultClasses) {
        const std::string sql = measurementsThroughResults(session, session.binding(resultClass),
                                                           measurement.materialNames.size());
        // A row with no column or a NULL key is skipped; each key comes back as text and is read
        // with std::stoll.
        for (const TextRow& row : session.connection().select(sql, parameters))
            if (!row.empty() && row.front())
                keys.insert(std::stoll(*row.front()));
    }
    return {keys.begin(), keys.end()};
}

bool mayFileMeasurement(UnitOfWork& session, const MeasurementIdentity& measurement) {
    const std::vector<std::int64_t> stored = storedMeasurements(session, measurement);
    if (stored.empty())
        return true;
    if (dialogs().askYesNoDefaultNo("Istnieje", "Ten pomiar jest już w bazie (pomiar nr " + numbers(stored) +
                                                    "). Dodać ponownie?"))
        return true;
    logLine("Pomiar jest już w bazie danych (pomiar nr " + numbers(stored) + "); nie dodano go ponownie");
    return false;
}

} // namespace sonavel
