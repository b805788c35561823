/*
 * Reads an .xlsx or .xlsm package into a Workbook. The workbook part is found through the root
 * relationships, and its sheet list and date system are read. The styles (which cell formats are
 * dates) and the shared strings are then read, and each worksheet is streamed into placed cells.
 * Relationship parts are small and parsed whole with pugixml; the workbook, styles, strings and
 * sheets are read event by event with XmlPullReader. One OutputBudget, sized from the file's byte
 * count, is charged for every shared string and kept cell across all sheets, so memory stays
 * bounded. Every WorkbookError leaving readXlsx is prefixed with the file's path.
 */
#include "platform/workbook/number_format.h"
#include "platform/workbook/ooxml_package.h"
#include "platform/workbook/ooxml_xml_reader.h"
#include "platform/workbook/workbook.h"
#include "platform/workbook/xlsx_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <map>
#include <pugixml.hpp>

namespace sonavel {
namespace {

// Relationship lists, read as document trees, stay small in real files.
constexpr std::size_t relationshipsLimit = 4 << 20;
// Cells and strings kept in memory, against the file size: a few bytes of XML can stand for a
// cell that costs a hundred, and one shared string can be placed in many cells.
constexpr std::uint64_t minimumOutput = 128ull << 20;
// The budget is the file size times outputRatio, kept between these bounds: a 10 MB file allows
// 640 MB, a 1 MB file is raised to 128 MB and a 100 MB file is held at 4 GB.
constexpr std::uint64_t maximumOutput = 4ull << 30;
constexpr std::uint64_t outputRatio = 64;

std::string inQuotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// "x:sheet" gives "sheet"; a name without a prefix is returned whole.
std::string_view localName(std::string_view name) {
    const auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Relationship types end in the same word in the transitional and the strict schemas.
bool relationshipIs(std::string_view type, std::string_view kind) {
    return endsWith(type, "/" + std::string(kind));
}

class OutputBudget {
public:
    explicit OutputBudget(std::size_t fileSize)
        : limit_(std::clamp<std::uint64_t>(fileSize * outputRatio, minimumOutput, maximumOutput)) {}

    // The total is cumulative across every part charged, so many small sheets can exceed the limit
    // together.
    void charge(std::size_t bytes, const std::string& part) {
        used_ += bytes;
        if (used_ > limit_)
            throw WorkbookError("część " + part +
                                " zawiera więcej danych, niż może pomieścić plik tej wielkości "
                                "(plik uszkodzony albo spreparowany)");
    }

private:
    std::uint64_t limit_;
    std::uint64_t used_ = 0;
};

// ---- package structure ----------------------------------------------------------------------

struct Relationship {
    std::string id;
    std::string type;
    std::string part;
};

// "xl/workbook.xml" gives "xl/"; a name without a slash, including the empty root, gives "".
std::string folderOf(std::string_view part) {
    const auto slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and the root "" gives "_rels/.rels".
std::string relationshipsPartOf(std::string_view part) {
    const auto slash = part.rfind('/');
    const std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
    return folderOf(part) + "_rels/" + std::string(file) + ".rels";
}

// A relationship target as a part name: relative to the source part's folder, or from the
// package root when it starts with "/"; percent escapes decoded, "." and ".." resolved.
std::string resolveTarget(std::string_view sourcePart, std::string_view target) {
    // "%20" decodes to a space. A '%' without two hexadecimal digits after it is kept as written,
    // and backslashes become slashes.
    std::string decoded;
    for (std::size_t i = 0; i < target.size(); ++i) {
        int byte = 0;
        if (target[i] == '%' && i + 2 < target.size() &&
            std::from_chars(target.data() + i + 1, target.data() + i + 3, byte, 16).ptr ==
                target.data() + i + 3) {
            decoded += static_cast<char>(byte);
            i += 2;
        } else {
            decoded += target[i] == '\\' ? '/' : target[i];
        }
    }
    // From "xl/workbook.xml", "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml",
    // "/xl/styles.xml" gives "xl/styles.xml" and "../docProps/app.xml" gives "docProps/app.xml".
    const std::string full = decoded.starts_with('/') ? decoded : folderOf(sourcePart) + decoded;
    std::vector<std::string_view> segments;
    std::string_view rest(full);
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (segment.empty() || segment == ".")
            continue;
        if (segment == "..") {
            // A ".." with nothing left to remove would leave the package, so it is refused rather
            // than ignored.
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
    const std::string content = package.readPart(part, relationshipsLimit);
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_buffer(content.data(), content.size());
    if (!result)
        throw WorkbookError("część " + part + ": niepoprawny XML (" + result.description() + ", bajt " +
                            std::to_string(result.offset) + ")");
    return document;
}

// prefixed selects between "Id" and a namespaced "r:Id": with prefixed false only an attribute
// without a prefix matches, with true only one that has a prefix.
pugi::xml_attribute attribute(pugi::xml_node node, std::string_view name, bool prefixed = false) {
    for (pugi::xml_attribute item : node.attributes()) {
        const std::string_view full = item.name();
        const std::string_view local = localName(full);
        if (local == name && (local.size() != full.size()) == prefixed)
            return item;
    }
    return {};
}

std::vector<Relationship> readRelationships(OoxmlPackage& package, const std::string& sourcePart) {
    const std::string part = relationshipsPartOf(sourcePart);
    std::vector<Relationship> relationships;
    // A part without a relationships part has no relationships; that is not an error.
    if (!package.hasPart(part))
        return relationships;
    const pugi::xml_document document = parseRelationshipsPart(package, part);
    for (pugi::xml_node node : document.document_element().children()) {
        // External targets (links outside the package) are dropped, so they are never resolved as
        // parts.
        if (localName(node.name()) != "Relationship" ||
            std::string_view(attribute(node, "TargetMode").value()) == "External")
            continue;
        relationships.push_back({attribute(node, "Id").value(), attribute(node, "Type").value(),
                                 resolveTarget(sourcePart, attribute(node, "Target").value())});
    }
    return relationships;
}

// The first relationship of that kind wins when there are several.
const Relationship* findRelationship(const std::vector<Relationship>& relationships, std::string_view kind) {
    for (const auto& relationship : relationships)
        if (relationshipIs(relationship.type, kind))
            return &relationship;
    return nullptr;
}

// ---- streamed parts -------------------------------------------------------------------------

XmlPullReader pullReader(OoxmlPackage::Stream& stream, const std::string& part) {
    // The lambda holds the stream by reference, so the stream must outlive the reader; each caller
    // declares the stream first in the same scope.
    return XmlPullReader([&stream](char* out, std::size_t size) { return stream.read(out, size); }, part);
}

// The text of a string item (<si> or <is>): plain <t>, or the <t> of each run; phonetic runs
// (<rPh>) are a reading aid, not part of the text.
class RichTextCollector {
public:
    // skipping_ counts nesting from an <rPh> down, so a <t> inside a phonetic run adds nothing:
    // <r><t>A</t></r><rPh><t>B</t></rPh> gives "A".
    void start(std::string_view name) {
        if (skipping_ > 0 || name == "rPh")
            ++skipping_;
        else if (name == "t")
            inText_ = true;
    }
    void end(std::string_view name) {
        if (skipping_ > 0)
            --skipping_;
        else if (name == "t")
            inText_ = false;
    }
    void characters(const std::string& text) {
        if (inText_ && skipping_ == 0)
            text_ += text;
    }
    void reset() {
        text_.clear();
        skipping_ = 0;
        inText_ = false;
    }
    // Escapes are decoded once over the joined text, after all runs have been appended.
    std::string result() const { return decodeOoxmlEscapes(text_); }

private:
    std::string text_;
    int skipping_ = 0;
    bool inText_ = false;
};

std::vector<std::string> readSharedStrings(OoxmlPackage& package, const std::string& part,
                                           OutputBudget& budget) {
    std::vector<std::string> strings;
    OoxmlPackage::Stream stream = package.openPart(part);
    XmlPullReader reader = pullReader(stream, part);
    RichTextCollector item;
    bool inItem = false;
    for (auto event = reader.next(); event != XmlPullReader::Event::End; event = reader.next()) {
        if (event == XmlPullReader::Event::StartElement) {
            // <si> items sit directly under the root; shared-string indices are their positions in
            // this vector.
            if (reader.depth() == 2 && reader.localName() == "si") {
                inItem = true;
                item.reset();
            } else if (inItem) {
                item.start(reader.localName());
            }
        } else if (event == XmlPullReader::Event::EndElement) {
            // On an end event the reader's depth is already that of the parent, so </si> arrives
            // at depth 1.
            if (inItem && reader.depth() == 1) {
                inItem = false;
                strings.push_back(item.result());
                // Each string is charged its bytes plus the string object, so many empty items
                // still cost something.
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

// Which cell formats (cellXfs, by index) show their numbers as dates.
std::vector<bool> readDateStyles(OoxmlPackage& package, const std::string& part) {
    std::map<int, std::string> customFormats;
    std::vector<int> formatOfStyle;
    OoxmlPackage::Stream stream = package.openPart(part);
    XmlPullReader reader = pullReader(stream, part);
    std::string_view section;
    // A missing or unparseable id counts as 0, the General format.
    const auto number = [](const std::string* text) {
        int value = 0;
        if (text)
            std::from_chars(text->data(), text->data() + text->size(), value);
        return value;
    };
    for (auto event = reader.next(); event != XmlPullReader::Event::End; event = reader.next()) {
        if (event == XmlPullReader::Event::StartElement) {
            const std::string_view name = reader.localName();
            // Each depth-2 element sets the section, so numFmt and xf count only inside <numFmts>
            // and <cellXfs>.
            if (reader.depth() == 2)
                section = name == "numFmts" ? "numFmts" : name == "cellXfs" ? "cellXfs" : "";
            else if (reader.depth() == 3 && section == "numFmts" && name == "numFmt")
                customFormats[number(reader.attribute("numFmtId"))] =
                    reader.attribute("formatCode") ? *reader.attribute("formatCode") : std::string();
            else if (reader.depth() == 3 && section == "cellXfs" && name == "xf")
                formatOfStyle.push_back(number(reader.attribute("numFmtId")));
        } else if (event == XmlPullReader::Event::EndElement && reader.depth() == 1) {
            section = "";
        }
    }
    std::vector<bool> isDate;
    isDate.reserve(formatOfStyle.size());
    // A custom format overrides a built-in one with the same id. Style i's flag is isDate[i]: an
    // xf with numFmtId 14 is judged as a built-in, and 164 with "yyyy-mm-dd" by its format code.
    for (const int id : formatOfStyle) {
        const auto custom = customFormats.find(id);
        isDate.push_back(custom != customFormats.end() ? isDateFormatCode(custom->second)
                                                       : isBuiltinDateFormatXlsx(id));
    }
    return isDate;
}

struct BookContext {
    std::vector<std::string> sharedStrings;
    std::vector<bool> dateStyles;
    DateSystem dateSystem = DateSystem::Base1900;
};

// Walks one worksheet as a state machine: worksheet, sheetData, row, c, then v or is. Each
// finished cell that is not empty is appended to chunked storage.
class WorksheetReader {
public:
    WorksheetReader(const BookContext& book, std::string sheetName, std::string part, OutputBudget& budget)
        : book_(book), sheetName_(std::move(sheetName)), part_(std::move(part)), budget_(budget) {}

    std::vector<PlacedCell> read(OoxmlPackage& package) {
        OoxmlPackage::Stream stream = package.openPart(part_);
        XmlPullReader reader = pullReader(stream, part_);
        // Text events go to the cell value or to the inline-string collector, depending on which
        // element is open.
        for (auto event = reader.next(); event != XmlPullReader::Event::End; event = reader.next()) {
            if (event == XmlPullReader::Event::StartElement) {
                if (!start(reader))
                    break;
            } else if (event == XmlPullReader::Event::EndElement) {
                if (!end(reader))
                    break;
            } else if (inValue_) {
                value_ += reader.text();
            } else if (inInline_) {
                inline_.characters(reader.text());
            }
        }
        return gatherCells();
    }

private:
    // Returns false once the sheet data is over: nothing after it is needed.
    bool start(const XmlPullReader& reader) {
        const std::string_view name = reader.localName();
        if (reader.depth() == 1) {
            if (name != "worksheet")
                throw WorkbookError("część " + part_ + " arkusza " + inQuotes(sheetName_) +
                                    " nie jest arkuszem danych (element <" + std::string(name) + ">)");
        } else if (!inSheetData_) {
            // Only a <sheetData> directly under the root starts the cells; elements before it are
            // skipped.
            inSheetData_ = reader.depth() == 2 && name == "sheetData";
        } else if (!inRow_) {
            if (name == "row")
                startRow(reader);
        } else if (!inCell_) {
            if (name == "c")
                startCell(reader);
        } else if (reader.depth() == cellDepth_ + 1) {
            if (name == "v") {
                inValue_ = hasValue_ = true;
                value_.clear();
            } else if (name == "is") {
                inInline_ = hasInline_ = true;
                inline_.reset();
            }
        } else if (inInline_) {
            inline_.start(name);
        }
        return true;
    }

    bool end(const XmlPullReader& reader) {
        const std::string_view name = reader.localName();
        if (inCell_) {
            // The cell ends when the depth returns to below the cell; depth equal to the cell's
            // marks the end of its <v> or <is>.
            if (reader.depth() == cellDepth_ - 1) {
                inCell_ = false;
                finishCell();
            } else if (reader.depth() == cellDepth_) {
                inValue_ = inInline_ = false;
            } else if (inInline_) {
                inline_.end(name);
            }
        } else if (inRow_ && reader.depth() == rowDepth_ - 1) {
            inRow_ = false;
            // A following <row> without r continues from here.
            nextRow_ = row_ + 1;
        } else if (inSheetData_ && reader.depth() == 1) {
            return false;
        }
        return true;
    }

    void startRow(const XmlPullReader& reader) {
        inRow_ = true;
        rowDepth_ = reader.depth();
        nextCol_ = 0;
        row_ = nextRow_;
        if (const std::string* r = reader.attribute("r")) {
            std::size_t number = 0;
            const auto [end, error] = std::from_chars(r->data(), r->data() + r->size(), number);
            // Rows are 1-based in the file and 0-based here: r="5" gives row 4. 1048576 is the
            // sheet's row count.
            if (error != std::errc{} || end != r->data() + r->size() || number < 1 || number > 1048576)
                fail("wiersz o niepoprawnym numerze " + inQuotes(*r));
            row_ = number - 1;
        }
        // A row without r takes the next index, which can pass the last row.
        if (row_ >= 1048576)
            fail("za dużo wierszy");
    }

    void startCell(const XmlPullReader& reader) {
        inCell_ = true;
        cellDepth_ = reader.depth();
        hasValue_ = hasInline_ = inValue_ = inInline_ = false;
        const std::string* type = reader.attribute("t");
        type_ = type ? *type : std::string();
        style_ = 0;
        if (const std::string* s = reader.attribute("s"))
            std::from_chars(s->data(), s->data() + s->size(), style_);
        if (const std::string* r = reader.attribute("r")) {
            const auto reference = parseCellReference(*r);
            if (!reference)
                fail("komórka o niepoprawnym adresie " + inQuotes(*r));
            cellRow_ = reference->row;
            cellCol_ = reference->col;
        } else {
            // Cells without a reference follow the previous one in the row.
            cellRow_ = row_;
            cellCol_ = nextCol_;
            if (cellCol_ >= 16384)
                fail("za dużo kolumn w wierszu " + std::to_string(row_ + 1));
        }
        // A cell without r after C2 becomes D2. An explicit reference resets the count, so the
        // next cell without r follows it.
        nextCol_ = cellCol_ + 1;
    }

    // A stored empty text (an empty shared string, a formula whose result is "") is a text cell
    // and counts in the used area, as in the reference reader; a cell without a value, or a
    // formula saved without a result, is empty and does not.
    void finishCell() {
        Cell cell;
        // Numbers, booleans, errors, dates and shared-string indices are parsed from the trimmed
        // value.
        const std::string_view value = trimmed(value_);
        if (type_ == "s") {
            if (hasValue_ && !value.empty()) {
                std::size_t index = 0;
                const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), index);
                // An index with trailing characters or beyond the table fails: with 3 strings, "3"
                // is out of range.
                if (error != std::errc{} || end != value.data() + value.size() ||
                    index >= book_.sharedStrings.size())
                    failCell("odwołanie do nieistniejącego tekstu wspólnego nr " + inQuotes(value) +
                             " (tekstów jest " + std::to_string(book_.sharedStrings.size()) + ")");
                cell.type = CellType::Text;
                cell.text = book_.sharedStrings[index];
            }
        } else if (type_ == "str" || type_ == "inlineStr") {
            // An inline <is> wins over a <v> when a cell has both.
            if (hasInline_) {
                cell.type = CellType::Text;
                cell.text = inline_.result();
            } else if (hasValue_) {
                cell.type = CellType::Text;
                // Text results use the untrimmed value, so leading and trailing spaces are kept.
                cell.text = decodeOoxmlEscapes(value_);
            }
        } else if (!hasValue_ || value.empty()) {
            // A formula without a cached result, or a cell that only carries formatting.
        } else if (type_ == "b") {
            cell.type = CellType::Boolean;
            // Both the numeric and the word forms are accepted; anything else fails the cell.
            if (value == "1" || value == "true")
                cell.number = 1;
            else if (value != "0" && value != "false")
                failCell("wartość logiczna " + inQuotes(value) + " nie jest ani 0, ani 1");
        } else if (type_ == "e") {
            cell.type = CellType::Error;
            cell.number = errorCodeFromText(value);
        } else if (type_ == "d") {
            const auto serial = isoDateTimeToSerial(value, book_.dateSystem);
            if (!serial)
                failCell("tekst " + inQuotes(value) + " nie jest datą w zapisie ISO 8601");
            cell.type = CellType::Date;
            cell.number = *serial;
        } else if (type_.empty() || type_ == "n") {
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), cell.number);
            if (error != std::errc{} || end != value.data() + value.size() || !std::isfinite(cell.number))
                failCell("wartość " + inQuotes(value) + " nie jest liczbą");
            // A style index outside the table, or negative, counts as not a date.
            const bool date = style_ >= 0 && static_cast<std::size_t>(style_) < book_.dateStyles.size() &&
                              book_.dateStyles[static_cast<std::size_t>(style_)];
            cell.type = date ? CellType::Date : CellType::Number;
        } else {
            failCell("nieznany typ komórki t=" + inQuotes(type_));
        }
        if (cell.type == CellType::Empty)
            return;
        // Text of up to 15 bytes adds nothing to the charge; longer text is charged its capacity.
        budget_.charge(sizeof(PlacedCell) + (cell.text.size() > 15 ? cell.text.capacity() : 0), part_);
        if (chunks_.empty() || chunks_.back().size() == chunks_.back().capacity()) {
            chunks_.emplace_back();
            // After emplace_back the count is at least 1, so capacities run 512, 1024 and so on,
            // doubling up to 65536 from the eighth chunk on.
            chunks_.back().reserve(std::min<std::size_t>(std::size_t{256} << chunks_.size(), 1 << 16));
        }
        chunks_.back().push_back({cellRow_, cellCol_, std::move(cell)});
    }

    // Cells are collected in chunks and joined into one vector of the exact size: a growing
    // vector would hold up to twice the cells' memory, and three times while it moves.
    std::vector<PlacedCell> gatherCells() {
        std::size_t total = 0;
        for (const auto& chunk : chunks_)
            total += chunk.size();
        std::vector<PlacedCell> cells;
        cells.reserve(total);
        for (auto& chunk : chunks_) {
            std::move(chunk.begin(), chunk.end(), std::back_inserter(cells));
            // Each chunk is freed as soon as its cells have moved, so the peak stays near the
            // total plus one chunk.
            chunk = {};
        }
        return cells;
    }

    // Messages name the sheet and its part; failCell adds the cell address, e.g. "komórka B7".
    [[noreturn]] void fail(const std::string& what) const {
        throw WorkbookError("arkusz " + inQuotes(sheetName_) + " (część " + part_ + "): " + what);
    }

    [[noreturn]] void failCell(const std::string& what) const {
        fail("komórka " + cellReferenceText(cellRow_, cellCol_) + ": " + what);
    }

    // Held by reference: the BookContext and the budget must outlive the reader.
    const BookContext& book_;
    std::string sheetName_;
    std::string part_;
    OutputBudget& budget_;
    std::vector<std::vector<PlacedCell>> chunks_;

    bool inSheetData_ = false;
    bool inRow_ = false;
    std::size_t rowDepth_ = 0;
    std::size_t row_ = 0;
    std::size_t nextRow_ = 0;
    std::size_t nextCol_ = 0;

    bool inCell_ = false;
    std::size_t cellDepth_ = 0;
    std::size_t cellRow_ = 0;
    std::size_t cellCol_ = 0;
    std::string type_;
    int style_ = 0;
    bool hasValue_ = false;
    bool inValue_ = false;
    std::string value_;
    bool hasInline_ = false;
    bool inInline_ = false;
    RichTextCollector inline_;
};

// ---- the workbook ---------------------------------------------------------------------------

struct WorkbookPart {
    DateSystem dateSystem = DateSystem::Base1900;
    // Name and relationship id of each sheet, in workbook order.
    std::vector<std::pair<std::string, std::string>> sheets;
};

// Streamed like the sheets: a workbook part can carry thousands of defined names.
WorkbookPart readWorkbookPart(OoxmlPackage& package, const std::string& part) {
    // Returns at </sheets>; whatever follows, such as defined names, is never parsed.
    WorkbookPart workbook;
    OoxmlPackage::Stream stream = package.openPart(part);
    XmlPullReader reader = pullReader(stream, part);
    bool inSheets = false;
    for (auto event = reader.next(); event != XmlPullReader::Event::End; event = reader.next()) {
        if (event == XmlPullReader::Event::EndElement) {
            if (inSheets && reader.depth() == 1)
                return workbook;
            continue;
        }
        if (event != XmlPullReader::Event::StartElement)
            continue;
        const std::string_view name = reader.localName();
        if (reader.depth() == 1 && name != "workbook")
            throw WorkbookError(
                "to nie jest skoroszyt programu Excel, lecz inny dokument pakietu Office (część " + part +
                ", element <" + std::string(name) + ">)");
        // date1904 as "1" or "true" selects the 1904 system; any other value leaves 1900.
        if (reader.depth() == 2 && name == "workbookPr") {
            const std::string* date1904 = reader.attribute("date1904");
            if (date1904 && (*date1904 == "1" || *date1904 == "true"))
                workbook.dateSystem = DateSystem::Base1904;
        } else if (reader.depth() == 2) {
            inSheets = name == "sheets";
        } else if (reader.depth() == 3 && inSheets && name == "sheet") {
            const std::string* sheetName = reader.attribute("name");
            // The sheet's relationship id is the prefixed "id" attribute (r:id), matched against
            // the workbook's relationship list.
            const std::string* id = reader.prefixedAttribute("id");
            workbook.sheets.emplace_back(sheetName ? *sheetName : std::string(), id ? *id : std::string());
        }
    }
    return workbook;
}

std::string findWorkbookPart(OoxmlPackage& package) {
    // The root's relationships live in "_rels/.rels", reached through the empty source part.
    const auto rootRelationships = readRelationships(package, "");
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

Workbook readPackage(std::span<const unsigned char> bytes, const std::filesystem::path& path) {
    OoxmlPackage package(bytes);
    OutputBudget budget(bytes.size());
    const std::string workbookPart = findWorkbookPart(package);
    // A binary workbook names a .bin workbook part; it is refused before any of its parts are
    // parsed.
    if (endsWith(workbookPart, ".bin"))
        throw WorkbookError(
            "to skoroszyt binarny .xlsb, którego program nie czyta; zapisz go jako .xlsx lub .xlsm");

    const WorkbookPart workbook = readWorkbookPart(package, workbookPart);
    BookContext book;
    book.dateSystem = workbook.dateSystem;

    const auto relationships = readRelationships(package, workbookPart);
    // A missing styles or strings part leaves the table empty: every number is then a Number, and
    // any t="s" cell fails as out of range.
    if (const Relationship* styles = findRelationship(relationships, "styles");
        styles && package.hasPart(styles->part))
        book.dateStyles = readDateStyles(package, styles->part);
    if (const Relationship* strings = findRelationship(relationships, "sharedStrings");
        strings && package.hasPart(strings->part))
        book.sharedStrings = readSharedStrings(package, strings->part, budget);

    std::vector<Sheet> sheets;
    // Sheets are read in workbook order, each whole before the next, all charging the same budget.
    for (const auto& [name, id] : workbook.sheets) {
        const auto relationship = std::find_if(relationships.begin(), relationships.end(),
                                               [&](const Relationship& item) { return item.id == id; });
        if (relationship == relationships.end())
            throw WorkbookError("arkusz " + inQuotes(name) + ": brak powiązania " + inQuotes(id) +
                                " w części " + relationshipsPartOf(workbookPart) + " (plik uszkodzony)");
        // Chart sheets, dialog sheets and macro sheets hold no cells.
        if (!relationshipIs(relationship->type, "worksheet"))
            continue;
        // A worksheet relationship whose target part is absent makes the file corrupt, not a sheet
        // to skip.
        if (!package.hasPart(relationship->part))
            throw WorkbookError("arkusz " + inQuotes(name) + ": brak części " + relationship->part +
                                " (plik uszkodzony)");
        WorksheetReader reader(book, name, relationship->part, budget);
        sheets.emplace_back(name, reader.read(package));
    }
    return Workbook(path, std::move(sheets), book.dateSystem);
}

} // namespace

Workbook readXlsx(std::span<const unsigned char> bytes, const std::filesystem::path& path) {
    try {
        return readPackage(bytes, path);
    } catch (const WorkbookError& error) {
        // Errors from inner parts are rethrown with the file's path in front; other exceptions
        // pass through unchanged.
        throw WorkbookError(path.string() + ": " + error.what());
    }
}

} // namespace sonavel
