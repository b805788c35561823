/*
 * Reads an .xlsx or .xlsm package into a Workbook. It locates the workbook part and takes its date
 * system and sheet list, then loads the optional styles and shared strings through that part's
 * relationships. Next it reads every worksheet sheet, in workbook order, against that shared
 * context. One OutputBudget, sized from the package bytes, is charged by every part reader, and
 * any WorkbookError raised on the way reaches the caller with the file path in front.
 */
#include "workbook/ooxml_package.h"
#include "workbook/ooxml_relationships.h"
#include "workbook/workbook.h"
#include "workbook/xlsx_parts.h"
#include "workbook/xlsx_worksheet.h"

#include <algorithm>

namespace sonavel {
namespace {

Workbook readPackage(std::span<const unsigned char> bytes, const std::filesystem::path& path) {
    OoxmlPackage package(bytes);
    OutputBudget budget(bytes.size());
    const std::string workbookPart = findWorkbookPart(package);
    if (workbookPart.ends_with(".bin"))
        throw WorkbookError(
            "to skoroszyt binarny .xlsb, którego program nie czyta; zapisz go jako .xlsx lub .xlsm");

    const WorkbookPart workbook = readWorkbookPart(package, workbookPart, budget);
    BookContext book;
    book.dateSystem = workbook.dateSystem;

    const auto relationships = readRelationships(package, workbookPart);
    // Both styles and shared strings are optional. Without a styles part no number cell is read as
    // a date, and without shared strings any t="s" cell carrying a value fails.
    if (const Relationship* styles = findRelationship(relationships, "styles");
        styles && package.hasPart(styles->part))
        book.dateStyles = readDateStyles(package, styles->part, budget);
    if (const Relationship* strings = findRelationship(relationships, "sharedStrings");
        strings && package.hasPart(strings->part))
        book.sharedStrings = readSharedStrings(package, strings->part, budget);

    std::vector<Sheet> sheets;
    for (const auto& sheet : workbook.sheets) {
        const std::string& name = sheet.first;
        const std::string& id = sheet.second;
        // Sheets are matched to relationships by id, not by position; an id missing from the
        // relationships part is reported as a damaged file.
        const auto relationship = std::find_if(relationships.begin(), relationships.end(),
                                               [&](const Relationship& item) { return item.id == id; });
        if (relationship == relationships.end())
            throw WorkbookError("arkusz " + inQuotes(name) + ": brak powiązania " + inQuotes(id) +
                                " w części " + relationshipsPartOf(workbookPart) + " (plik uszkodzony)");
        // Chart sheets, dialog sheets and macro sheets hold no cells.
        if (!relationshipIs(relationship->type, "worksheet"))
            continue;
        if (!package.hasPart(relationship->part))
            throw WorkbookError("arkusz " + inQuotes(name) + ": brak części " + relationship->part +
                                " (plik uszkodzony)");
        sheets.emplace_back(name, readWorksheet(package, book, name, relationship->part, budget));
    }
    return Workbook(path, std::move(sheets), book.dateSystem);
}

} // namespace

Workbook readXlsx(std::span<const unsigned char> bytes, const std::filesystem::path& path) {
    try {
        return readPackage(bytes, path);
    } catch (const WorkbookError& error) {
        // Only WorkbookError gets the path in front; any other exception passes through unchanged.
        throw WorkbookError(path.string() + ": " + error.what());
    }
}

} // namespace sonavel
