#pragma once

#include <string>

namespace sonavel {
class Connection;
}

namespace sonavel::results {

// A table with its primary key.
struct KeyedTable {
    std::string name;
    std::string key;
};

// A name column and how the server compares its texts.
struct NameColumn {
    std::string characterSet; // "utf8mb4"
    std::string collation;    // "utf8mb4_polish_ci"
};

// Where the results and what they refer to lie in the laboratory's database: tables and keys from the
// catalogue, link columns from its foreign keys (the reference schema's names where the database has no
// foreign key for a link the program only reads), the other columns by their documented names.
struct ResultSchema {
    KeyedTable chamber;       // wyniki_poglosowa_alpha
    KeyedTable tube;          // wyniki_impedancyjna_alpha
    KeyedTable materials;     // materialy
    KeyedTable measurements;  // pomiary
    KeyedTable parties;       // zleceniodawcy: clients and producers
    KeyedTable types;         // typ_materialu
    KeyedTable classes;       // klasy_pochlaniania
    KeyedTable screenClasses; // klasy_ekranow

    std::string chamberMeasurement; // links of the result tables
    std::string chamberMaterial;
    std::string chamberClass;
    std::string chamberScreenClass;
    std::string tubeMeasurement;
    std::string tubeMaterial;
    std::string materialProducer; // materialy's producer, a row of zleceniodawcy
    std::string materialType;
    std::string measurementClient; // pomiary's client, a row of zleceniodawcy

    NameColumn materialNames; // materialy.nazwa
    NameColumn partyNames;    // zleceniodawcy.nazwa
};

// Reads the schema from the connection's catalogue; throws DatabaseError naming a missing table or link.
ResultSchema readResultSchema(Connection& connection);

} // namespace sonavel::results
