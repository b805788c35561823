#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sonavel {

class Connection;

// One column of a table as a record field. Band columns ("100_t", "125_o") become the fields
// "f100_t", "f125_o", since a field name cannot begin with a digit.
struct FieldBinding {
    std::string field;
    std::string column;
    std::string type; // as declared: the catalogue's type, or decimal(3,2) for band columns
};

// A foreign key of the table as a link, named after the referred table's record class in lower case.
struct LinkBinding {
    std::string name;
    std::string column;
    std::string referredTable;
    std::string referredColumn;
};

// A record class bound to its table through the server's catalogue.
struct TableBinding {
    std::string recordClass;
    std::string table;
    std::string primaryKey;
    std::vector<FieldBinding> fields;
    std::vector<LinkBinding> links;

    const FieldBinding* fieldOfColumn(std::string_view column) const;
    const LinkBinding* linkNamed(std::string_view name) const;
};

// The record classes of the results database and their tables.
namespace records {
inline constexpr std::string_view Zleceniodawcy = "Zleceniodawcy";
inline constexpr std::string_view Materialy = "Materialy";
inline constexpr std::string_view Pomiary = "Pomiary";
inline constexpr std::string_view WynikiPoglosowaAlpha = "WynikiPoglosowaAlpha";
inline constexpr std::string_view WynikiPoglosowaA = "WynikiPoglosowaA";
inline constexpr std::string_view WynikiImpedancyjnaAlpha = "WynikiImpedancyjnaAlpha";
inline constexpr std::string_view KlasyPochlaniania = "KlasyPochlaniania";
inline constexpr std::string_view KlasyEkrany = "KlasyEkrany";
inline constexpr std::string_view TypMaterialu = "TypMaterialu";
inline constexpr std::string_view TypRaportu = "TypRaportu";
} // namespace records

struct RecordClassTable {
    std::string_view recordClass;
    std::string_view table;
};

// The ten record classes with their tables.
const std::vector<RecordClassTable>& recordClassTables();

// The field name of a column: "f" before a name that begins with a digit.
std::string fieldNameOfColumn(std::string_view column);

// The bindings of the ten record classes, keyed by class name, read from the catalogue of the
// connection's database. Throws DatabaseError naming a table that is missing or has no single-column
// primary key.
std::map<std::string, std::shared_ptr<const TableBinding>, std::less<>>
bindRecordClasses(Connection& connection);

} // namespace sonavel
