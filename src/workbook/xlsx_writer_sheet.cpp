/*
 * Sets the given cells in a worksheet part by splicing new text into the original bytes instead of
 * rebuilding the document. SheetScanner reads the tags once and records byte ranges for sheetData,
 * each row and cell, and each cell's f and extLst children, along with column styles and the
 * dimension tag. SheetEditor turns each write into an Edit (a byte range and its replacement),
 * sorts the edits by offset and copies the original text around them. The result is parsed again
 * before it is returned. requestFullCalculation sets or inserts calcPr in the workbook part in the
 * same splicing way.
 */
#include "workbook/xlsx_writer_sheet.h"

#include "workbook/workbook.h"
#include "workbook/xlsx_parts.h"
#include "workbook/xlsx_values.h"
#include "workbook/xlsx_writer_xml.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

namespace sonavel {
namespace {

// Half-open byte range [begin, end) into the part's XML.
struct Range {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// A cell as found in the sheet: its zero-based column, its start tag, the bytes of the whole
// element, and the bytes of its f and extLst children when present; those children are copied
// verbatim into the rewritten cell.
struct CellLayout {
    std::size_t col = 0;
    XmlTag tag;
    Range element;
    std::optional<Range> formula;
    std::optional<Range> extensions;
};

struct RowLayout {
    std::size_t number = 0; // one-based, as in the file
    XmlTag tag;
    Range element;
    // For an empty <row/> this stays at the tag's end; for a row with a start tag it moves to
    // where </row> begins, so appended cells land inside the row.
    std::size_t contentEnd = 0; // where the end tag begins
    std::vector<CellLayout> cells;
};

// A col element's inclusive min..max range with its style index; a col lacking any of the three
// attributes is not recorded.
struct ColumnStyle {
    std::size_t first = 0; // one-based
    std::size_t last = 0;
    std::string style;
};

struct SheetLayout {
    std::optional<XmlTag> sheetData;
    // Offset where </sheetData> begins, the insertion point for rows after the last one; it stays
    // 0 for an empty <sheetData/>, which the editor replaces whole instead.
    std::size_t sheetDataContentEnd = 0;
    std::optional<XmlTag> dimension;
    std::vector<ColumnStyle> columns;
    std::vector<RowLayout> rows;
};

// Replaces bytes [begin, end) of the original with text; begin == end is a pure insertion.
struct Edit {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string text;
};

// Accepts only a whole unsigned decimal: an absent attribute, "", "-1" or "12a" all give nullopt.
std::optional<std::size_t> number(const std::optional<std::string>& text) {
    std::size_t value = 0;
    if (!text)
        return std::nullopt;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc{} || end != text->data() + text->size())
        return std::nullopt;
    return value;
}

// Depth gives the nesting (worksheet 1, sheetData 2, row 3, c 4, f or extLst 5), and three flags
// say which container is open, so same-named elements elsewhere in the sheet are ignored.
class SheetScanner {
public:
    SheetScanner(std::string_view xml, const std::string& part) : scanner_(xml, part), part_(part) {}

    SheetLayout scan() {
        while (const auto tag = scanner_.next()) {
            if (tag->kind == XmlTag::Kind::End)
                end(*tag);
            else
                start(*tag);
        }
        // Without sheetData there is no place to write rows, so the sheet is refused.
        if (!layout_.sheetData)
            fail("brak danych arkusza <sheetData>");
        return std::move(layout_);
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw WorkbookError("część " + part_ + ": " + what);
    }

    void start(const XmlTag& tag) {
        const std::string_view name = tag.localName();
        const bool empty = tag.kind == XmlTag::Kind::Empty;
        if (inSheetData_)
            checkPlace(tag);
        if (tag.depth == 1) {
            if (name != "worksheet")
                fail("to nie jest arkusz danych (element <" + std::string(tag.name) + ">)");
        } else if (tag.depth == 2) {
            if (name == "dimension")
                layout_.dimension = tag;
            else if (name == "sheetData" && !layout_.sheetData) {
                layout_.sheetData = tag;
                inSheetData_ = !empty;
            } else if (name == "cols")
                inColumns_ = !empty;
        } else if (tag.depth == 3 && inColumns_ && name == "col") {
            const auto first = number(tag.attribute("min"));
            const auto last = number(tag.attribute("max"));
            const auto style = tag.attribute("style");
            // Columns without a style add nothing to the style of a new cell, so they are skipped.
            if (first && last && style)
                layout_.columns.push_back({*first, *last, *style});
        } else if (tag.depth == 3 && inSheetData_ && name == "row") {
            startRow(tag);
        } else if (tag.depth == 4 && inSheetData_ && name == "c" && !layout_.rows.empty()) {
            startCell(tag);
        } else if (tag.depth == 5 && inCell_ && (name == "f" || name == "extLst")) {
            childStart_ = tag.begin;
            if (empty)
                endChild(tag);
        }
    }

    // Rows directly in the sheet data, cells directly in rows: a row or cell anywhere else would be
    // read by a lenient reader in a place the writer cannot know, so such a sheet is refused.
    void checkPlace(const XmlTag& tag) const {
        const std::string_view name = tag.localName();
        // For example, a row at depth 3 passes, while a c at depth 3 or a row at depth 5 fails;
        // depth 4 also allows extLst beside the cells.
        const bool expected = tag.depth == 3   ? name == "row"
                              : tag.depth == 4 ? name == "c" || name == "extLst"
                                               : name != "row" && name != "c";
        if (!expected)
            fail("element <" + std::string(tag.name) + "> w nieoczekiwanym miejscu danych arkusza");
    }

    // The scanner has already matched each end tag to its start, so the depth alone tells which
    // element closes: depth 4 while inCell_ is the cell's own end, and a depth-2 end outside
    // sheetData closes cols or any other top-level element.
    void end(const XmlTag& tag) {
        if (tag.depth == 5 && inCell_ && (tag.localName() == "f" || tag.localName() == "extLst"))
            endChild(tag);
        else if (tag.depth == 4 && inCell_) {
            inCell_ = false;
            layout_.rows.back().cells.back().element.end = tag.end;
        } else if (tag.depth == 3 && inSheetData_ && tag.localName() == "row") {
            layout_.rows.back().contentEnd = tag.begin;
            layout_.rows.back().element.end = tag.end;
        } else if (tag.depth == 2 && inSheetData_) {
            inSheetData_ = false;
            layout_.sheetDataContentEnd = tag.begin;
        } else if (tag.depth == 2) {
            inColumns_ = false;
        }
    }

    // The r attribute must be 1 to 1048576; without it the row is one past the previous, so after
    // row 7 an unnumbered row is 8 and a first unnumbered row is 1.
    void startRow(const XmlTag& tag) {
        RowLayout row;
        row.tag = tag;
        row.element = {tag.begin, tag.end};
        row.contentEnd = tag.end;
        const std::size_t previous = layout_.rows.empty() ? 0 : layout_.rows.back().number;
        if (const auto r = tag.attribute("r")) {
            const auto value = number(r);
            if (!value || *value < 1 || *value > 1048576)
                fail("wiersz o niepoprawnym numerze \"" + *r + "\"");
            row.number = *value;
        } else {
            row.number = previous + 1;
        }
        // Rows must come in order for a new one to find its place; spreadsheet applications write
        // them so and refuse files that do not.
        if (row.number <= previous)
            fail("wiersz " + std::to_string(row.number) + " stoi po wierszu " + std::to_string(previous));
        layout_.rows.push_back(std::move(row));
    }

    void startCell(const XmlTag& tag) {
        RowLayout& row = layout_.rows.back();
        CellLayout cell;
        cell.tag = tag;
        cell.element = {tag.begin, tag.end};
        const std::optional<std::size_t> previous =
            row.cells.empty() ? std::nullopt : std::optional<std::size_t>(row.cells.back().col);
        if (const auto r = tag.attribute("r")) {
            const auto reference = parseCellReference(*r);
            if (!reference)
                fail("komórka o niepoprawnym adresie \"" + *r + "\"");
            // Parsed references are zero-based, so "B5" gives row 4 and must stand in row 5.
            if (reference->row + 1 != row.number)
                fail("komórka " + *r + " stoi w wierszu " + std::to_string(row.number));
            cell.col = reference->col;
        } else {
            // Without r the column follows the previous cell, or is 0 (column A) for the first
            // cell of the row.
            cell.col = previous ? *previous + 1 : 0;
        }
        // Columns must strictly rise so that writeRow can binary-search them and insert new cells
        // in order.
        if (previous && cell.col <= *previous)
            fail("komórka " + cellName(row.number - 1, cell.col) + " stoi po komórce " +
                 cellName(row.number - 1, *previous));
        row.cells.push_back(std::move(cell));
        // An empty <c/> has no children, so inCell_ stays false and the element ends at its start
        // tag.
        inCell_ = tag.kind == XmlTag::Kind::Start;
    }

    void endChild(const XmlTag& tag) {
        CellLayout& cell = layout_.rows.back().cells.back();
        // The range runs from the child's start tag to the end of its end tag, so the whole
        // formula, attributes such as shared or ref included, is kept verbatim.
        const Range range{childStart_, tag.end};
        if (tag.localName() == "f")
            cell.formula = range;
        else
            cell.extensions = range;
    }

    XmlTagScanner scanner_;
    std::string part_;
    SheetLayout layout_;
    bool inSheetData_ = false;
    bool inColumns_ = false;
    bool inCell_ = false;
    std::size_t childStart_ = 0;
};

// std::to_chars without a precision writes the shortest text that reads back as the same double,
// e.g. 0.1 gives "0.1".
std::string numberText(double value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

// True only when the text begins or ends with a blank, e.g. " a" or "a\n", but not "a b".
bool needsPreservedSpace(std::string_view text) {
    const auto space = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; };
    return !text.empty() && (space(text.front()) || space(text.back()));
}

// The element of a cell: its start tag's attributes (the type replaced), the formula and the
// extensions kept as written, and the new value.
std::string cellElement(std::string_view xml, std::string_view name, std::vector<XmlAttributeSpan> attributes,
                        const std::optional<Range>& formula, const std::optional<Range>& extensions,
                        const CellValue& value) {
    // "x:c" gives "x:"; "c" gives "" because npos + 1 wraps to 0, so the children share the cell's
    // namespace prefix.
    const std::string_view prefix = name.substr(0, name.rfind(':') + 1);
    const auto child = [&](std::string_view local) { return std::string(prefix) + std::string(local); };
    // A rich value (vm) belongs to the value being replaced.
    std::erase_if(attributes, [](const XmlAttributeSpan& a) { return a.name == "t" || a.name == "vm"; });
    std::string content;
    // Children are emitted in the order f, then v or is, then extLst.
    if (formula)
        content += xml.substr(formula->begin, formula->end - formula->begin);
    if (const double* number = std::get_if<double>(&value)) {
        content += "<" + child("v") + ">" + numberText(*number) + endTag(child("v"));
    } else {
        const std::string& text = std::get<std::string>(value);
        const std::string escaped = escapeCellText(text);
        // A text beside a formula is stored as the formula's cached string result in v; without a
        // formula it goes inline in is/t.
        if (formula) {
            attributes.push_back({"t", "str", '"'});
            content += "<" + child("v") + ">" + escaped + endTag(child("v"));
        } else {
            attributes.push_back({"t", "inlineStr", '"'});
            content += "<" + child("is") + "><" + child("t") +
                       (needsPreservedSpace(text) ? " xml:space=\"preserve\">" : ">") + escaped +
                       endTag(child("t")) + endTag(child("is"));
        }
    }
    if (extensions)
        content += xml.substr(extensions->begin, extensions->end - extensions->begin);
    return startTag(name, attributes) + content + endTag(name);
}

// The style a spreadsheet application gives a cell typed into an empty place: the row's, when the
// row is formatted, else the column's.
std::string styleForNewCell(const SheetLayout& layout, const RowLayout* row, std::size_t col) {
    const std::string formatted = row ? row->tag.attribute("customFormat").value_or("") : "";
    // Both "1" and "true" count as a set boolean; the row's s is used only when its format is
    // custom.
    if (row && (formatted == "1" || formatted == "true"))
        if (const auto style = row->tag.attribute("s"))
            return *style;
    // Column ranges are one-based, so column A (col 0) matches min="1"; the first matching col
    // wins.
    for (const auto& column : layout.columns)
        if (col + 1 >= column.first && col + 1 <= column.last)
            return column.style;
    return "";
}

std::string newCell(std::string_view xml, std::string_view name, const SheetLayout& layout,
                    const RowLayout* row, std::size_t rowNumber, const CellWrite& write) {
    const std::string reference = cellName(rowNumber - 1, write.col);
    const std::string style = styleForNewCell(layout, row, write.col);
    std::vector<XmlAttributeSpan> attributes{{"r", reference, '"'}};
    // An empty or "0" style is left out, leaving the cell with the default style.
    if (!style.empty() && style != "0")
        attributes.push_back({"s", style, '"'});
    return cellElement(xml, name, attributes, std::nullopt, std::nullopt, write.value);
}

// "1:5" for the row's cells in columns A to E; several ranges are merged into one.
std::optional<std::string> widenedSpans(const RowLayout& row, const std::vector<CellWrite>& writes) {
    const auto spans = row.tag.attribute("spans");
    if (!spans)
        return std::nullopt;
    // Ranges that do not parse are skipped. For example, spans "1:3 5:8" and a new cell in B give
    // "1:8"; spans "2:4" and a new cell in G give "2:7".
    std::size_t low = SIZE_MAX;
    std::size_t high = 0;
    std::string_view rest = *spans;
    while (!rest.empty()) {
        const auto space = rest.find(' ');
        const std::string_view range = rest.substr(0, space);
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        const auto colon = range.find(':');
        std::size_t first = 0;
        std::size_t last = 0;
        if (colon == std::string_view::npos ||
            std::from_chars(range.data(), range.data() + colon, first).ec != std::errc{} ||
            std::from_chars(range.data() + colon + 1, range.data() + range.size(), last).ec != std::errc{})
            continue;
        low = std::min(low, first);
        high = std::max(high, last);
    }
    for (const auto& write : writes) {
        low = std::min(low, write.col + 1);
        high = std::max(high, write.col + 1);
    }
    const std::string widened = std::to_string(low) + ":" + std::to_string(high);
    // Nullopt when nothing grew, so the row's start tag is not rewritten.
    return widened == *spans ? std::nullopt : std::optional<std::string>(widened);
}

// Replaces the value in place, keeping attribute order, or appends it; the value is written as
// given, so it must already be valid attribute text.
std::vector<XmlAttributeSpan> withAttribute(std::vector<XmlAttributeSpan> attributes, std::string_view name,
                                            std::string_view value) {
    for (auto& attribute : attributes)
        if (attribute.name == name) {
            attribute.rawValue = value;
            attribute.quote = '"';
            return attributes;
        }
    attributes.push_back({name, value, '"'});
    return attributes;
}

// Edits are collected first and applied in one copy; every offset refers to the original text in
// xml_, as do the ranges in layout_.
class SheetEditor {
public:
    SheetEditor(std::string_view xml, SheetLayout layout) : xml_(xml), layout_(std::move(layout)) {
        const XmlTag& sheetData = *layout_.sheetData;
        // New row and c elements take the prefix of sheetData so they stay in the sheet's
        // namespace.
        prefix_ = std::string(sheetData.prefix());
    }

    std::string apply(const std::vector<CellWrite>& cells) {
        widenDimension(cells);
        if (layout_.sheetData->kind == XmlTag::Kind::Empty) {
            fillEmptySheetData(cells);
        } else {
            // Cells arrive ordered by row, so each run with the same row becomes one writeRow
            // call.
            for (std::size_t i = 0; i < cells.size();) {
                std::size_t j = i;
                while (j < cells.size() && cells[j].row == cells[i].row)
                    ++j;
                writeRow(cells[i].row + 1, std::vector<CellWrite>(cells.begin() + i, cells.begin() + j));
                i = j;
            }
        }
        // A stable sort keeps the order among edits at one offset: new cells C and D inserted
        // before an existing E share a begin and stay in column order.
        std::stable_sort(edits_.begin(), edits_.end(),
                         [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
        std::string result;
        result.reserve(xml_.size() + 256);
        std::size_t cursor = 0;
        for (const auto& edit : edits_) {
            result.append(xml_.substr(cursor, edit.begin - cursor));
            result += edit.text;
            cursor = edit.end;
        }
        result.append(xml_.substr(cursor));
        return result;
    }

private:
    std::string name(std::string_view local) const { return prefix_ + std::string(local); }

    // A created row carries only r and no spans or style, and its cells get no row style (null
    // row), so only column styles apply.
    std::string newRow(std::size_t number, const std::vector<CellWrite>& writes) const {
        std::string text = "<" + name("row") + " r=\"" + std::to_string(number) + "\">";
        for (const auto& write : writes)
            text += newCell(xml_, name("c"), layout_, nullptr, number, write);
        return text + endTag(name("row"));
    }

    // An empty <sheetData/> has no inner position to insert at, so it is replaced by a start tag
    // with the same attributes, the new rows and an end tag.
    void fillEmptySheetData(const std::vector<CellWrite>& cells) {
        const XmlTag& sheetData = *layout_.sheetData;
        std::string text = startTag(sheetData.name, sheetData.attributes);
        for (std::size_t i = 0; i < cells.size();) {
            std::size_t j = i;
            while (j < cells.size() && cells[j].row == cells[i].row)
                ++j;
            text += newRow(cells[i].row + 1, std::vector<CellWrite>(cells.begin() + i, cells.begin() + j));
            i = j;
        }
        edits_.push_back({sheetData.begin, sheetData.end, text + endTag(sheetData.name)});
    }

    void writeRow(std::size_t number, const std::vector<CellWrite>& writes) {
        // Rows are strictly increasing after the scan, so lower_bound finds the row or the first
        // higher one.
        const auto found =
            std::lower_bound(layout_.rows.begin(), layout_.rows.end(), number,
                             [](const RowLayout& row, std::size_t n) { return row.number < n; });
        if (found == layout_.rows.end() || found->number != number) {
            const std::size_t at =
                found == layout_.rows.end() ? layout_.sheetDataContentEnd : found->element.begin;
            edits_.push_back({at, at, newRow(number, writes)});
            return;
        }
        const RowLayout& row = *found;
        const std::string cellTag = name("c");
        std::vector<CellWrite> created;
        std::vector<Edit> cellEdits;
        for (const auto& write : writes) {
            const auto cell =
                std::lower_bound(row.cells.begin(), row.cells.end(), write.col,
                                 [](const CellLayout& c, std::size_t col) { return c.col < col; });
            // An existing cell is rewritten in place, keeping its tag name, its attributes other
            // than the type, its formula and its extensions.
            if (cell != row.cells.end() && cell->col == write.col) {
                cellEdits.push_back({cell->element.begin, cell->element.end,
                                     cellElement(xml_, cell->tag.name, cell->tag.attributes, cell->formula,
                                                 cell->extensions, write.value)});
                continue;
            }
            created.push_back(write);
            // A new cell goes before the first higher column, or at the end of the row's content.
            const std::size_t at = cell == row.cells.end() ? row.contentEnd : cell->element.begin;
            cellEdits.push_back({at, at, newCell(xml_, cellTag, layout_, &row, number, write)});
        }
        // Only created cells can fall outside the current spans; rewritten cells are already
        // inside them.
        const auto spans = created.empty() ? std::nullopt : widenedSpans(row, created);
        const auto attributes =
            spans ? withAttribute(row.tag.attributes, "spans", *spans) : row.tag.attributes;
        // An empty <row/> has no existing cells, and its contentEnd is its own end, so inserting
        // there would land outside; the row is therefore rebuilt as a start and end tag pair with
        // all cells inside.
        if (row.tag.kind == XmlTag::Kind::Empty) {
            std::string text = startTag(row.tag.name, attributes);
            for (const auto& edit : cellEdits)
                text += edit.text;
            edits_.push_back({row.element.begin, row.element.end, text + endTag(row.tag.name)});
            return;
        }
        if (spans)
            edits_.push_back({row.tag.begin, row.tag.end, startTag(row.tag.name, attributes)});
        edits_.insert(edits_.end(), cellEdits.begin(), cellEdits.end());
    }

    // For ref "A1:C5" and a write at E2, the dimension becomes "A1:E5"; a missing or unparsable
    // ref is left alone.
    void widenDimension(const std::vector<CellWrite>& cells) {
        if (!layout_.dimension || cells.empty())
            return;
        const XmlTag& tag = *layout_.dimension;
        const auto ref = tag.attribute("ref");
        if (!ref)
            return;
        const auto colon = ref->find(':');
        const auto first = parseCellReference(std::string_view(*ref).substr(0, colon));
        const auto last =
            colon == std::string::npos ? first : parseCellReference(std::string_view(*ref).substr(colon + 1));
        if (!first || !last)
            return;
        CellReference low = *first;
        CellReference high = *last;
        // A sheet without cells says "A1"; it then has no extent of its own.
        const bool blank = layout_.rows.empty();
        if (blank)
            low = high = {cells.front().row, cells.front().col};
        for (const auto& cell : cells) {
            low = {std::min(low.row, cell.row), std::min(low.col, cell.col)};
            high = {std::max(high.row, cell.row), std::max(high.col, cell.col)};
        }
        // A single-cell extent is written without a colon, e.g. only B2 written into a blank sheet
        // gives "B2".
        const std::string widened = low.row == high.row && low.col == high.col
                                        ? cellName(low.row, low.col)
                                        : cellName(low.row, low.col) + ":" + cellName(high.row, high.col);
        if (widened == *ref)
            return;
        dimensionText_ = widened;
        edits_.push_back({tag.begin, tag.end,
                          startTag(tag.name, withAttribute(tag.attributes, "ref", dimensionText_),
                                   tag.kind == XmlTag::Kind::Empty)});
    }

    std::string_view xml_;
    SheetLayout layout_;
    std::string prefix_;
    std::string dimensionText_;
    std::vector<Edit> edits_;
};

} // namespace

// Parsing the result again with the pull reader means a splice that broke the XML is caught here
// rather than written into the package.
std::string writeSheetCells(std::string_view xml, const std::vector<CellWrite>& cells,
                            const std::string& part) {
    SheetLayout layout = SheetScanner(xml, part).scan();
    std::string result = SheetEditor(xml, std::move(layout)).apply(cells);
    checkWellFormed(result, part);
    return result;
}

std::string requestFullCalculation(std::string_view xml, const std::string& part) {
    // The elements that follow calcPr in a workbook part, in schema order.
    static constexpr std::array<std::string_view, 9> followers{
        "oleSize",       "customWorkbookViews", "pivotCaches",       "smartTagPr", "smartTagTypes",
        "webPublishing", "fileRecoveryPr",      "webPublishObjects", "extLst"};
    XmlTagScanner scanner(xml, part);
    std::optional<XmlTag> root;
    std::optional<std::size_t> insertAt;
    while (const auto tag = scanner.next()) {
        // The root must be workbook; any other root means this is not a workbook part.
        if (tag->depth == 1 && tag->kind != XmlTag::Kind::End) {
            if (tag->localName() != "workbook")
                throw WorkbookError("część " + part + ": to nie jest skoroszyt (element <" +
                                    std::string(tag->name) + ">)");
            root = tag;
        } else if (tag->depth == 1) {
            // The root's end tag is the fallback insertion point when no element that follows
            // calcPr is present.
            if (!insertAt)
                insertAt = tag->begin;
        } else if (tag->depth == 2 && tag->kind != XmlTag::Kind::End) {
            if (tag->localName() == "calcPr") {
                const auto current = tag->attribute("fullCalcOnLoad");
                // Already requested: the part is returned unchanged.
                if (current == "1" || current == "true")
                    return std::string(xml);
                std::string result(xml.substr(0, tag->begin));
                // The existing calcPr keeps its other attributes and its empty or start form; only
                // fullCalcOnLoad is set.
                result += startTag(tag->name, withAttribute(tag->attributes, "fullCalcOnLoad", "1"),
                                   tag->kind == XmlTag::Kind::Empty);
                result += xml.substr(tag->end);
                return result;
            }
            // The first follower seen wins, so calcPr lands before it, keeping schema order.
            if (!insertAt &&
                std::find(followers.begin(), followers.end(), tag->localName()) != followers.end())
                insertAt = tag->begin;
        }
    }
    // An empty root has no end tag and thus no insertion point; neither does a part without a
    // root.
    if (!root || !insertAt || root->kind == XmlTag::Kind::Empty)
        throw WorkbookError("część " + part + ": skoroszyt bez arkuszy");
    std::string result(xml.substr(0, *insertAt));
    result += "<" + std::string(root->prefix()) + "calcPr fullCalcOnLoad=\"1\"/>";
    result += xml.substr(*insertAt);
    return result;
}

} // namespace sonavel
