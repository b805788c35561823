/*
 * Reads the relationship list of a package part with pugixml and turns each internal relationship
 * into a record whose target is a normalized part name. resolveTarget does the path work: percent
 * decoding, backslash conversion, joining with the source folder, and collapsing "." and ".."
 * segments. Lookups then match a relationship type on its last path word.
 */
#include "workbook/ooxml_relationships.h"

#include "workbook/workbook.h"

#include <charconv>
#include <pugixml.hpp>

namespace sonavel {
namespace {

// Relationship lists, read as document trees, stay small in real files.
constexpr std::size_t relationshipsLimit = 4 << 20;

std::string_view localName(std::string_view name) {
    const auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// "xl/worksheets/sheet1.xml" gives "xl/worksheets/"; a name without a slash gives "".
std::string folderOf(std::string_view part) {
    const auto slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

} // namespace

bool relationshipIs(std::string_view type, std::string_view kind) {
    // The word must follow a '/' and the type must be longer than it, so kind "sheet" does not
    // match ".../worksheet".
    return type.size() > kind.size() && type.ends_with(kind) && type[type.size() - kind.size() - 1] == '/';
}

std::string relationshipsPartOf(std::string_view part) {
    const auto slash = part.rfind('/');
    const std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
    return folderOf(part) + "_rels/" + std::string(file) + ".rels";
}

std::string resolveTarget(std::string_view sourcePart, std::string_view target) {
    std::string decoded;
    for (std::size_t i = 0; i < target.size(); ++i) {
        int byte = 0;
        if (target[i] == '%' && i + 2 < target.size() &&
            std::from_chars(target.data() + i + 1, target.data() + i + 3, byte, 16).ptr ==
                target.data() + i + 3) {
            // A '%' is decoded only when two more characters follow and both parse as hex;
            // otherwise it is kept as it stands.
            decoded += static_cast<char>(byte);
            i += 2;
        } else {
            decoded += target[i] == '\\' ? '/' : target[i];
        }
    }
    // Source "xl/drawings/d.xml" with target "../media/a.png" gives "xl/drawings/../media/a.png",
    // which the loop below reduces to "xl/media/a.png".
    const std::string full = decoded.starts_with('/') ? decoded : folderOf(sourcePart) + decoded;
    // The segments are views into full, which stays alive until they are joined.
    std::vector<std::string_view> segments;
    std::string_view rest(full);
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        // Empty segments come from a leading slash or from doubled slashes and are dropped, as "."
        // is.
        if (segment.empty() || segment == ".")
            continue;
        if (segment == "..") {
            // A ".." with nothing left to remove would climb above the package root.
            if (segments.empty())
                throw WorkbookError("część " + std::string(sourcePart) +
                                    " wskazuje miejsce poza pakietem: " + std::string(target));
            segments.pop_back();
        } else {
            segments.push_back(segment);
        }
    }
    std::string part;
    for (const auto segment : segments) {
        if (!part.empty())
            part += '/';
        part += segment;
    }
    return part;
}

pugi::xml_document parseRelationshipsPart(OoxmlPackage& package, const std::string& part) {
    // The whole list is read under a 4 MiB cap and parsed as a tree; a parse error reports
    // pugixml's description and byte offset.
    const std::string content = package.readPart(part, relationshipsLimit);
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_buffer(content.data(), content.size());
    if (!result)
        throw WorkbookError("część " + part + ": niepoprawny XML (" + result.description() + ", bajt " +
                            std::to_string(result.offset) + ")");
    return document;
}

pugi::xml_attribute attribute(pugi::xml_node node, std::string_view name, bool prefixed = false) {
    for (pugi::xml_attribute item : node.attributes()) {
        const std::string_view full = item.name();
        const std::string_view local = localName(full);
        // An attribute matches only when having a prefix agrees with prefixed, so by default
        // "r:id" is not found as "id". When nothing matches, an empty attribute whose value is ""
        // is returned.
        if (local == name && (local.size() != full.size()) == prefixed)
            return item;
    }
    return {};
}

std::vector<Relationship> readRelationships(OoxmlPackage& package, const std::string& sourcePart) {
    const std::string part = relationshipsPartOf(sourcePart);
    std::vector<Relationship> relationships;
    if (!package.hasPart(part))
        return relationships;
    const pugi::xml_document document = parseRelationshipsPart(package, part);
    for (pugi::xml_node node : document.document_element().children()) {
        // Children that are not Relationship elements are skipped, as are external links. A
        // missing Id, Type or Target becomes an empty string, and resolving the target may throw.
        if (localName(node.name()) != "Relationship" ||
            std::string_view(attribute(node, "TargetMode").value()) == "External")
            continue;
        relationships.push_back({attribute(node, "Id").value(), attribute(node, "Type").value(),
                                 resolveTarget(sourcePart, attribute(node, "Target").value())});
    }
    return relationships;
}

const Relationship* findRelationship(const std::vector<Relationship>& relationships, std::string_view kind) {
    // The first match in list order wins; the pointer stays valid while the vector is unchanged.
    for (const auto& relationship : relationships)
        if (relationshipIs(relationship.type, kind))
            return &relationship;
    return nullptr;
}

} // namespace sonavel
