/*
 * Streams one worksheet part through a pull parser and keeps only the cells that carry a value.
 * WorksheetReader is a state machine driven by read. Its start and end handlers use element depth
 * to track whether it is inside sheetData, a row, a cell, or that cell's v or is child. Text
 * events feed either the current value or the inline rich-text collector. finishCell turns each
 * completed cell into a typed Cell using the shared BookContext, charges the OutputBudget and
 * files it into chunks, which gatherCells joins once reading stops.
 */
#include "workbook/xlsx_worksheet.h"

#include "platform/text_decoding.h"
#include "workbook/xlsx_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace sonavel {
namespace {

class WorksheetReader {
public:
    WorksheetReader(const BookContext& book, std::string sheetName, std::string part, OutputBudget& budget)
        : book_(book), sheetName_(std::move(sheetName)), part_(std::move(part)), budget_(budget) {}

    std::vector<PlacedCell> read(OoxmlPackage& package) {
        OoxmlPackage::Stream stream = package.openPart(part_);
        XmlPullReader reader = pullReader(stream, part_);
        // Text outside a v or is element, such as a formula, is dropped.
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
        // The root must be worksheet, so a part of another kind linked as a worksheet fails here
        // instead of yielding no cells.
        if (reader.depth() == 1) {
            if (name != "worksheet")
                throw WorkbookError("część " + part_ + " arkusza " + inQuotes(sheetName_) +
                                    " nie jest arkuszem danych (element <" + std::string(name) + ">)");
        } else if (!inSheetData_) {
            // Only a sheetData directly under the root opens the cell area; elements before it are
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
            // End events are matched one level below the start depth: the cell's own end arrives
            // at cellDepth_ - 1 and the end of its v or is at cellDepth_.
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
            // A following row without an r attribute takes the next number.
            nextRow_ = row_ + 1;
        } else if (inSheetData_ && reader.depth() == 1) {
            // Depth 1 after sheetData has opened means sheetData has closed, so read stops and
            // skips whatever follows it in the part.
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
            // Row numbers are one-based in the file: r="1" becomes row 0, and anything that is not
            // a whole number from 1 to 1048576 fails.
            if (error != std::errc{} || end != r->data() + r->size() || number < 1 || number > 1048576)
                fail("wiersz o niepoprawnym numerze " + inQuotes(*r));
            row_ = number - 1;
        }
        // A row without r that follows row 1048576 would fall past the sheet's last row.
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
        // A style index that does not parse leaves style_ at 0, since from_chars leaves its output
        // untouched on failure.
        if (const std::string* s = reader.attribute("s"))
            std::from_chars(s->data(), s->data() + s->size(), style_);
        if (const std::string* r = reader.attribute("r")) {
            const auto reference = parseCellReference(*r);
            if (!reference)
                fail("komórka o niepoprawnym adresie " + inQuotes(*r));
            // A cell's own reference wins even when its row differs from the enclosing row's.
            cellRow_ = reference->row;
            cellCol_ = reference->col;
        } else {
            // Cells without a reference follow the previous one in the row.
            cellRow_ = row_;
            cellCol_ = nextCol_;
            if (cellCol_ >= 16384)
                fail("za dużo kolumn w wierszu " + std::to_string(row_ + 1));
        }
        // nextCol_ follows the last cell, referenced or not. For example, in the fifth row, C5
        // followed by an unreferenced cell gives D5.
        nextCol_ = cellCol_ + 1;
    }

    // A stored empty text (an empty shared string, a formula whose result is "") is a text cell
    // and counts in the used area, as in the reference reader; a cell without a value, or a
    // formula saved without a result, is empty and does not.
    void finishCell() {
        Cell cell;
        // Blanks are trimmed for shared-string indices, numbers, booleans, errors and dates. A str
        // cell's v text is decoded from value_ as stored.
        const std::string_view value = trimBlanks(value_);
        if (type_ == "s") {
            if (hasValue_ && !value.empty()) {
                std::size_t index = 0;
                const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), index);
                // The index must be a whole decimal number below the count of shared strings, so
                // with no shared strings every such cell fails.
                if (error != std::errc{} || end != value.data() + value.size() ||
                    index >= book_.sharedStrings.size())
                    failCell("odwołanie do nieistniejącego tekstu wspólnego nr " + inQuotes(value) +
                             " (tekstów jest " + std::to_string(book_.sharedStrings.size()) + ")");
                cell.type = CellType::Text;
                cell.text = book_.sharedStrings[index];
            }
        } else if (type_ == "str" || type_ == "inlineStr") {
            // An is child takes precedence over v for both str and inlineStr cells.
            if (hasInline_) {
                cell.type = CellType::Text;
                cell.text = inline_.result();
            } else if (hasValue_) {
                cell.type = CellType::Text;
                cell.text = decodeOoxmlEscapes(value_);
            }
        } else if (!hasValue_ || value.empty()) {
            // A formula without a cached result, or a cell that only carries formatting.
        } else if (type_ == "b") {
            cell.type = CellType::Boolean;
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
            // A number is a date only when its style index falls inside dateStyles and that entry
            // is set; negative or out-of-range indices read as plain numbers.
            const bool date = style_ >= 0 && static_cast<std::size_t>(style_) < book_.dateStyles.size() &&
                              book_.dateStyles[static_cast<std::size_t>(style_)];
            cell.type = date ? CellType::Date : CellType::Number;
        } else {
            failCell("nieznany typ komórki t=" + inQuotes(type_));
        }
        if (cell.type == CellType::Empty)
            return;
        // Texts over 15 characters are charged their capacity on top of the placed cell's size.
        budget_.charge(sizeof(PlacedCell) + (cell.text.size() > 15 ? cell.text.capacity() : 0), part_);
        if (chunks_.empty() || chunks_.back().size() == chunks_.back().capacity()) {
            chunks_.emplace_back();
            // Each new chunk reserves 256 shifted by the chunk count: 512, then 1024 and so on,
            // reaching 65536 at the eighth chunk and staying there.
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
            // Each chunk's memory is released as soon as it is moved, so the peak is the final
            // vector plus the chunks not yet moved.
            chunk = {};
        }
        return cells;
    }

    [[noreturn]] void fail(const std::string& what) const {
        throw WorkbookError("arkusz " + inQuotes(sheetName_) + " (część " + part_ + "): " + what);
    }

    [[noreturn]] void failCell(const std::string& what) const {
        fail("komórka " + cellName(cellRow_, cellCol_) + ": " + what);
    }

    const BookContext& book_;
    std::string sheetName_;
    std::string part_;
    OutputBudget& budget_;
    std::vector<std::vector<PlacedCell>> chunks_;

    bool inSheetData_ = false;
    bool inRow_ = false;
    // Depths of the open row and cell elements, used to recognise their end events.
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
    // hasValue_ and hasInline_ record that the cell had such a child. inValue_ and inInline_ are
    // true only while inside it, so that text reaches the right buffer.
    bool hasValue_ = false;
    bool inValue_ = false;
    std::string value_;
    bool hasInline_ = false;
    bool inInline_ = false;
    RichTextCollector inline_;
};

} // namespace

std::vector<PlacedCell> readWorksheet(OoxmlPackage& package, const BookContext& book,
                                      const std::string& sheetName, const std::string& part,
                                      OutputBudget& budget) {
    return WorksheetReader(book, sheetName, part, budget).read(package);
}

} // namespace sonavel
