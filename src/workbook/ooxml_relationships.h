#pragma once

#include "workbook/ooxml_package.h"

#include <string>
#include <string_view>
#include <vector>

namespace sonavel {

// A relationship of a package part, its target resolved to a part name. External targets
// (links to other files) are left out.
struct Relationship {
    std::string id;
    std::string type;
    std::string part;
};

// Where the relationships of a part are kept: "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels";
// "" (the package itself) -> "_rels/.rels".
std::string relationshipsPartOf(std::string_view part);

// A relationship target as a part name: relative to the source part's folder, or from the
// package root when it starts with "/"; percent escapes decoded, "." and ".." resolved.
std::string resolveTarget(std::string_view sourcePart, std::string_view target);

// The relationships of a part; none when it has no relationship list.
std::vector<Relationship> readRelationships(OoxmlPackage& package, const std::string& sourcePart);

// Relationship types end in the same word in the transitional and the strict schemas
// (".../relationships/worksheet"), so a type is matched on that word.
bool relationshipIs(std::string_view type, std::string_view kind);
const Relationship* findRelationship(const std::vector<Relationship>& relationships, std::string_view kind);

} // namespace sonavel
