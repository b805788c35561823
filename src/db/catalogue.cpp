/*
 * Binds each of the ten record classes to its table by reading the server's information_schema for
 * the current database. readCatalogue gathers every table's columns in ordinal order, its primary
 * key columns and its foreign keys grouped by constraint. bindRecordClasses then looks up each
 * class's table, and bindTable turns it into a TableBinding. bindTable rejects tables without a
 * single-column primary key, and foreign keys that span several columns or cannot be named apart.
 * Band columns get field names prefixed with "f" and the declared type decimal(3,2).
 */
#include "db/catalogue.h"

#include "db/connection.h"
#include "db/database_error.h"
#include "platform/text_decoding.h"

#include <algorithm>
#include <cctype>

namespace sonavel {
namespace {

// The rows of one table in the catalogue.
struct CatalogueTable {
    // Columns come in ORDINAL_POSITION order, so the fields of a binding follow the table's column
    // order.
    std::vector<std::pair<std::string, std::string>> columns; // name, type
    std::vector<std::string> primaryKey;
    // A std::map, so links join a binding in constraint-name order; a constraint with several
    // entries is a multi-column key.
    std::map<std::string, std::vector<LinkBinding>> foreignKeys; // by constraint name
};

// True only for digits, one underscore and a final 't' or 'o'. "100_t" passes (underscore at 3,
// size 5), while "f100_t" and "a_b" fail.
bool isBandColumn(std::string_view column) {
    const auto underscore = column.find('_');
    if (underscore == std::string_view::npos || underscore == 0 || underscore + 2 != column.size())
        return false;
    const char kind = column.back();
    return (kind == 't' || kind == 'o') &&
           std::all_of(column.begin(), column.begin() + underscore,
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// A table outside the ten has no record class: its link is named after the table without underscores.
std::string linkNameOfTable(std::string_view table) {
    // A table among the ten takes its record class name lower-cased, so "klasy_ekranow" gives
    // "klasyekrany", not "klasyekranow".
    for (const auto& entry : recordClassTables())
        if (entry.table == table)
            return asciiLower(entry.recordClass);
    std::string name;
    for (char c : table)
        if (c != '_')
            name.push_back(c);
    return asciiLower(name);
}

std::map<std::string, CatalogueTable> readCatalogue(Connection& connection) {
    std::map<std::string, CatalogueTable> tables;
    // A null catalogue value becomes an empty string; operator[] creates a table's entry on its
    // first column row.
    for (const auto& row :
         connection.select("SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE "
                           "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                           "ORDER BY TABLE_NAME, ORDINAL_POSITION"))
        tables[row[0].value_or("")].columns.emplace_back(row[1].value_or(""), row[2].value_or(""));

    // The join keeps only primary and foreign key constraints; ORDINAL_POSITION order keeps the
    // columns of a composite key in their declared order.
    const auto constraints = connection.select(
        "SELECT k.TABLE_NAME, k.CONSTRAINT_NAME, t.CONSTRAINT_TYPE, k.COLUMN_NAME, "
        "k.REFERENCED_TABLE_NAME, k.REFERENCED_COLUMN_NAME "
        "FROM information_schema.KEY_COLUMN_USAGE k JOIN information_schema.TABLE_CONSTRAINTS t "
        "ON t.CONSTRAINT_SCHEMA = k.CONSTRAINT_SCHEMA AND t.TABLE_SCHEMA = k.TABLE_SCHEMA "
        "AND t.TABLE_NAME = k.TABLE_NAME AND t.CONSTRAINT_NAME = k.CONSTRAINT_NAME "
        "WHERE k.TABLE_SCHEMA = DATABASE() AND t.CONSTRAINT_TYPE IN ('PRIMARY KEY', 'FOREIGN KEY') "
        "ORDER BY k.TABLE_NAME, k.CONSTRAINT_NAME, k.ORDINAL_POSITION");
    for (const auto& row : constraints) {
        // operator[] may add a table that had no column rows; bindRecordClasses treats such an
        // entry as missing.
        CatalogueTable& table = tables[row[0].value_or("")];
        const std::string column = row[3].value_or("");
        // Any other row is a foreign key, since the query admits only these two constraint types.
        if (row[2] == "PRIMARY KEY") {
            table.primaryKey.push_back(column);
        } else {
            const std::string referred = row[4].value_or("");
            // Rows of one constraint collect under its name, so a two-column foreign key yields
            // two LinkBindings, which bindTable then rejects.
            table.foreignKeys[row[1].value_or("")].push_back(
                LinkBinding{linkNameOfTable(referred), column, referred, row[5].value_or("")});
        }
    }
    return tables;
}

// Copies one catalogue entry into a binding: each column becomes a field and each single-column
// foreign key becomes a link. The first failing check throws, so no partial binding is returned.
TableBinding bindTable(std::string_view recordClass, const std::string& name, const CatalogueTable& table) {
    if (table.primaryKey.empty())
        throw DatabaseError("Tabela " + name + " w bazie danych nie ma klucza głównego");
    if (table.primaryKey.size() > 1)
        throw DatabaseError("Tabela " + name +
                            " w bazie danych ma klucz główny z kilku kolumn; potrzebny jest "
                            "jeden klucz generowany przez bazę");
    TableBinding binding;
    binding.recordClass = std::string(recordClass);
    binding.table = name;
    binding.primaryKey = table.primaryKey.front();
    for (const auto& [column, type] : table.columns)
        binding.fields.push_back(
            FieldBinding{fieldNameOfColumn(column), column, isBandColumn(column) ? "decimal(3,2)" : type});
    for (const auto& [constraint, columns] : table.foreignKeys) {
        if (columns.size() != 1)
            throw DatabaseError("Klucz obcy " + constraint + " tabeli " + name +
                                " obejmuje kilka kolumn; powiązanie musi mieć jedną kolumnę");
        const LinkBinding& link = columns.front();
        // Links are named after the referred table, so two foreign keys to the same table would
        // share a name and linkNamed could not tell them apart.
        if (binding.linkNamed(link.name))
            throw DatabaseError("Tabela " + name + " ma dwa klucze obce do tabeli " + link.referredTable +
                                "; powiązania nie da się nazwać jednoznacznie");
        binding.links.push_back(link);
    }
    return binding;
}

} // namespace

// A linear search that returns the first match or nullptr; the pointer stays valid only while
// fields is not changed.
const FieldBinding* TableBinding::fieldOfColumn(std::string_view column) const {
    const auto found =
        std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.column == column; });
    return found == fields.end() ? nullptr : &*found;
}

// The same search over links by name; bindTable uses it to detect a second link with an equal
// name.
const LinkBinding* TableBinding::linkNamed(std::string_view name) const {
    const auto found =
        std::find_if(links.begin(), links.end(), [&](const auto& l) { return l.name == name; });
    return found == links.end() ? nullptr : &*found;
}

const std::vector<RecordClassTable>& recordClassTables() {
    // Built once, on the first call, as a function-local static. Its order sets the order in which
    // bindRecordClasses binds, and so which missing table is reported first.
    static const std::vector<RecordClassTable> tables{
        {records::Zleceniodawcy, "zleceniodawcy"},
        {records::Materialy, "materialy"},
        {records::Pomiary, "pomiary"},
        {records::WynikiPoglosowaAlpha, "wyniki_poglosowa_alpha"},
        {records::WynikiPoglosowaA, "wyniki_poglosowa_a"},
        {records::WynikiImpedancyjnaAlpha, "wyniki_impedancyjna_alpha"},
        {records::KlasyPochlaniania, "klasy_pochlaniania"},
        {records::KlasyEkrany, "klasy_ekranow"},
        {records::TypMaterialu, "typ_materialu"},
        {records::TypRaportu, "typ_raportu"},
    };
    return tables;
}

// "100_t" gives "f100_t"; "nazwa" and an empty name come back unchanged.
std::string fieldNameOfColumn(std::string_view column) {
    if (!column.empty() && std::isdigit(static_cast<unsigned char>(column.front())))
        return "f" + std::string(column);
    return std::string(column);
}

std::map<std::string, std::shared_ptr<const TableBinding>, std::less<>>
bindRecordClasses(Connection& connection) {
    // The catalogue is read once for all classes; tables outside the ten are read but never bound.
    const auto catalogue = readCatalogue(connection);
    std::map<std::string, std::shared_ptr<const TableBinding>, std::less<>> bindings;
    for (const auto& [recordClass, table] : recordClassTables()) {
        const auto found = catalogue.find(std::string(table));
        // An entry with no columns came only from constraint rows, so it counts as a missing
        // table.
        if (found == catalogue.end() || found->second.columns.empty())
            throw DatabaseError("W bazie danych " + connection.settings().database + " brakuje tabeli " +
                                std::string(table));
        // The bindings are shared as const, so every holder sees the same unchanging binding.
        bindings.emplace(std::string(recordClass), std::make_shared<const TableBinding>(bindTable(
                                                       recordClass, std::string(table), found->second)));
    }
    return bindings;
}

} // namespace sonavel
