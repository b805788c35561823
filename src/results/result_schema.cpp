/*
 * Resolves where result data live in the connected database. bindRecordClasses maps each record
 * class to a TableBinding. From those bindings readResultSchema takes each table's name and key
 * and the columns that link chamber and tube results, materials and measurements to their related
 * tables. It also reads the character set and collation of the name columns of materials and
 * parties. A link or a name column that cannot be found throws DatabaseError naming the table.
 */
#include "results/result_schema.h"

#include "db/catalogue.h"
#include "db/connection.h"
#include "db/database_error.h"

namespace sonavel::results {
namespace {

using Bindings = std::map<std::string, std::shared_ptr<const TableBinding>, std::less<>>;

const TableBinding& bound(const Bindings& bindings, std::string_view recordClass) {
    // Precondition: recordClass is among the bindings, since the result of find is dereferenced
    // directly.
    return *bindings.find(recordClass)->second;
}

KeyedTable keyed(const TableBinding& binding) {
    return {binding.table, binding.primaryKey};
}

// The link's column from the table's foreign key; without one, the reference schema's column when the
// table has it.
std::string linkColumn(const TableBinding& binding, std::string_view link, std::string_view referenceColumn) {
    // A declared foreign key to the linked table wins. Otherwise a column with the reference
    // schema's name is used, so a chamber table with no key to pomiary still links through
    // pomiar_id if it has that column.
    if (const LinkBinding* found = binding.linkNamed(link))
        return found->column;
    if (binding.fieldOfColumn(referenceColumn))
        return std::string(referenceColumn);
    throw DatabaseError("Tabela " + binding.table + " w bazie danych nie wskazuje tabeli " +
                        std::string(link) + ": nie ma klucza obcego ani kolumny " +
                        std::string(referenceColumn));
}

NameColumn nameColumn(Connection& connection, const std::string& table) {
    const auto rows =
        connection.select("SELECT CHARACTER_SET_NAME, COLLATION_NAME FROM information_schema.COLUMNS "
                          "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? AND COLUMN_NAME = 'nazwa'",
                          {table});
    // A column that is not text has a NULL CHARACTER_SET_NAME in information_schema, so it fails
    // here just like a missing nazwa column.
    if (rows.empty() || !rows.front()[0] || !rows.front()[1])
        throw DatabaseError("Tabela " + table + " w bazie danych nie ma kolumny tekstowej nazwa");
    // TABLE_SCHEMA = DATABASE() limits the query to the current database, and only its first row
    // is read.
    return {*rows.front()[0], *rows.front()[1]};
}

} // namespace

ResultSchema readResultSchema(Connection& connection) {
    const Bindings bindings = bindRecordClasses(connection);
    const TableBinding& chamber = bound(bindings, records::WynikiPoglosowaAlpha);
    const TableBinding& tube = bound(bindings, records::WynikiImpedancyjnaAlpha);
    const TableBinding& materials = bound(bindings, records::Materialy);
    const TableBinding& measurements = bound(bindings, records::Pomiary);
    ResultSchema schema;
    schema.chamber = keyed(chamber);
    schema.tube = keyed(tube);
    schema.materials = keyed(materials);
    schema.measurements = keyed(measurements);
    schema.parties = keyed(bound(bindings, records::Zleceniodawcy));
    schema.types = keyed(bound(bindings, records::TypMaterialu));
    schema.classes = keyed(bound(bindings, records::KlasyPochlaniania));
    schema.screenClasses = keyed(bound(bindings, records::KlasyEkrany));
    // Each link is given by the related table's name and by the column name used when no foreign
    // key exists.
    schema.chamberMeasurement = linkColumn(chamber, "pomiary", "pomiar_id");
    schema.chamberMaterial = linkColumn(chamber, "materialy", "material_id");
    schema.chamberClass = linkColumn(chamber, "klasypochlaniania", "klasa_pochlaniania_id");
    schema.chamberScreenClass = linkColumn(chamber, "klasyekrany", "klasa_ekranu_id");
    schema.tubeMeasurement = linkColumn(tube, "pomiary", "pomiar_id");
    schema.tubeMaterial = linkColumn(tube, "materialy", "material_id");
    schema.materialProducer = linkColumn(materials, "zleceniodawcy", "producent_id");
    schema.materialType = linkColumn(materials, "typmaterialu", "typ_materialu_id");
    schema.measurementClient = linkColumn(measurements, "zleceniodawcy", "zleceniodawca_id");
    // The name columns are read after the keyed tables are set, since the queries use
    // schema.materials.name and schema.parties.name.
    schema.materialNames = nameColumn(connection, schema.materials.name);
    schema.partyNames = nameColumn(connection, schema.parties.name);
    return schema;
}

} // namespace sonavel::results
