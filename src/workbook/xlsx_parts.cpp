/*
 * Reads the parts of an OOXML spreadsheet package other than the worksheets: the location of the
 * workbook part, its sheet list and date system, the shared strings, and which cell styles show
 * numbers as dates. All of them stream the part through the pull parser and match elements by
 * local name and depth, with the root at depth 1. Each reader charges what it keeps to the
 * OutputBudget it is given, so one budget passed to several readers bounds their total by the file
 * size.
 */
#include "workbook/xlsx_parts.h"

#include "workbook/number_format.h"
#include "workbook/ooxml_relationships.h"
#include "workbook/workbook.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace sonavel {

namespace {

// The limit is fileSize × 64 clamped to [128 MiB, 4 GiB]. So 1 MiB gets 128 MiB, 10 MiB gets 640
// MiB, and 100 MiB is cut to 4 GiB.
constexpr std::uint64_t minimumOutput = 128ull << 20;
constexpr std::uint64_t maximumOutput = 4ull << 30;
constexpr std::uint64_t outputRatio = 64;
// A node of std::map<int, std::string>: the key, the string and the tree links.
constexpr std::size_t mapNodeCost = 96;

} // namespace

OutputBudget::OutputBudget(std::size_t fileSize)
    : limit_(std::clamp<std::uint64_t>(fileSize * outputRatio, minimumOutput, maximumOutput)) {}

// used_ only grows. The call that first passes the limit throws after adding its bytes.
void OutputBudget::charge(std::size_t bytes, const std::string& part) {
    used_ += bytes;
    if (used_ > limit_)
        throw WorkbookError("część " + part +
                            " zawiera więcej danych, niż może pomieścić plik tej wielkości "
                            "(plik uszkodzony albo spreparowany)");
}

std::string inQuotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The lambda holds the stream by reference, so the stream must outlive the reader; each caller
// keeps both as locals.
XmlPullReader pullReader(OoxmlPackage::Stream& stream, const std::string& part) {
    return XmlPullReader([&stream](char* out, std::size_t size) { return stream.read(out, size); }, part);
}

std::vector<std::string> readSharedStrings(OoxmlPackage& package, const std::string& part,
                                           OutputBudget& budget) {
    std::vector<std::string> strings;
    OoxmlPackage::Stream stream = package.openPart(part);
    XmlPullReader reader = pullReader(stream, part);
    RichTextCollector item;
    bool inItem = false;
    for (auto event = reader.next(); event != XmlPullReader::Event::End; event = reader.next()) {
        if (event == XmlPullReader::Event::StartElement) {
            // <si> items sit directly under the root. Nested elements inside an item go to the
            // collector, which keeps only the text it accepts.
            if (reader.depth() == 2 && reader.localName() == "si") {
                inItem = true;
                item.reset();
            } else if (inItem) {
                item.start(reader.localName());
            }
        } else if (event == XmlPullReader::Event::EndElement) {
            // On an end event the depth reported is the parent's, so depth 1 means the <si> itself
            // closed.
            if (inItem && reader.depth() == 1) {
                inItem = false;
                strings.push_back(item.result());
                // Each string is charged its object size plus its length.
                budget.charge(sizeof(std::string) + strings.back().size(), part);
            } else if (inItem) {
                item.end(reader.localName());
            }
        } else if (inItem) {
            item.characters(reader.text());
        }
    }
    return strings;
}

std::vector<bool> readDateStyles(OoxmlPackage& package, const std::string& part, OutputBudget& budget) {
    std::map<int, std::string> customFormats;
    std::vector<int> formatOfStyle;
    OoxmlPackage::Stream stream = package.openPart(part);
    XmlPullReader reader = pullReader(stream, part);
    std::string_view section;
    // A missing or unparsable attribute yields 0, since from_chars leaves value untouched on
    // failure.
    const auto number = [](const std::string* text) {
        int value = 0;
        if (text)
            std::from_chars(text->data(), text->data() + text->size(), value);
        return value;
    };
    for (auto event = reader.next(); event != XmlPullReader::Event::End; event = reader.next()) {
        if (event == XmlPullReader::Event::StartElement) {
            const std::string_view name = reader.localName();
            // Each depth-2 element resets section, so numFmt and xf count only directly under
            // numFmts or cellXfs, and xf elements of other lists are ignored.
            if (reader.depth() == 2)
                section = name == "numFmts" ? "numFmts" : name == "cellXfs" ? "cellXfs" : "";
            else if (reader.depth() == 3 && section == "numFmts" && name == "numFmt") {
                const std::string* code = reader.attribute("formatCode");
                budget.charge(mapNodeCost + (code ? code->size() : 0), part);
                // A repeated id replaces the earlier code but is charged again.
                customFormats[number(reader.attribute("numFmtId"))] = code ? *code : std::string();
            } else if (reader.depth() == 3 && section == "cellXfs" && name == "xf") {
                budget.charge(sizeof(int), part);
                formatOfStyle.push_back(number(reader.attribute("numFmtId")));
            }
        } else if (event == XmlPullReader::Event::EndElement && reader.depth() == 1) {
            section = "";
        }
    }
    std::vector<bool> isDate;
    isDate.reserve(formatOfStyle.size());
    for (const int id : formatOfStyle) {
        const auto custom = customFormats.find(id);
        // The same rule as for .xls: a custom code overrides the built-in table.
        isDate.push_back(custom != customFormats.end() ? isDateFormatCode(custom->second)
                                                       : isBuiltinDateFormatXlsx(id));
    }
    return isDate;
}

// Streamed like the sheets: a workbook part can carry thousands of defined names.
WorkbookPart readWorkbookPart(OoxmlPackage& package, const std::string& part, OutputBudget& budget) {
    WorkbookPart workbook;
    OoxmlPackage::Stream stream = package.openPart(part);
    XmlPullReader reader = pullReader(stream, part);
    bool inSheets = false;
    // The reader returns as soon as <sheets> closes, so whatever follows it is never parsed.
    for (auto event = reader.next(); event != XmlPullReader::Event::End; event = reader.next()) {
        if (event == XmlPullReader::Event::EndElement) {
            if (inSheets && reader.depth() == 1)
                return workbook;
            continue;
        }
        if (event != XmlPullReader::Event::StartElement)
            continue;
        const std::string_view name = reader.localName();
        // A root other than <workbook> means another Office document type.
        if (reader.depth() == 1 && name != "workbook")
            throw WorkbookError(
                "to nie jest skoroszyt programu Excel, lecz inny dokument pakietu Office (część " + part +
                ", element <" + std::string(name) + ">)");
        if (reader.depth() == 2 && name == "workbookPr") {
            const std::string* date1904 = reader.attribute("date1904");
            if (date1904 && (*date1904 == "1" || *date1904 == "true"))
                workbook.dateSystem = DateSystem::Base1904;
        } else if (reader.depth() == 2) {
            // Any depth-2 element other than workbookPr sets or clears inSheets, so sheet elements
            // count only inside <sheets>.
            inSheets = name == "sheets";
        } else if (reader.depth() == 3 && inSheets && name == "sheet") {
            const std::string* sheetName = reader.attribute("name");
            const std::string* id = reader.prefixedAttribute("id");
            budget.charge(sizeof(workbook.sheets[0]) + (sheetName ? sheetName->size() : 0) +
                              (id ? id->size() : 0),
                          part);
            // A missing name or id is stored as an empty string.
            workbook.sheets.emplace_back(sheetName ? *sheetName : std::string(), id ? *id : std::string());
        }
    }
    return workbook;
}

std::string findWorkbookPart(OoxmlPackage& package) {
    const auto rootRelationships = readRelationships(package, "");
    // A declared main part that is absent is reported as damage rather than looked for elsewhere.
    if (const Relationship* main = findRelationship(rootRelationships, "officeDocument")) {
        if (!package.hasPart(main->part))
            throw WorkbookError("brak głównej części pakietu " + main->part + " (plik uszkodzony)");
        return main->part;
    }
    // Some writers leave out the package relationships; the usual place still identifies a workbook.
    if (package.hasPart("xl/workbook.xml"))
        return "xl/workbook.xml";
    throw WorkbookError("to archiwum ZIP nie jest skoroszytem programu Excel (nie zawiera skoroszytu)");
}

} // namespace sonavel
