/*
 * Reads a legacy .xls workbook: it opens the compound file, takes its workbook stream and reads
 * the globals substream for shared strings, date-formatted styles, the sheet list and the date
 * system. It then reads each worksheet's cell records into PlacedCells. readGlobals must run
 * first, because it supplies the Globals that SheetReader consults and leaves the RecordReader
 * just past the globals. Worksheets are visited in ascending stream offset by one SheetReader,
 * which shares that reader and one text budget across all sheets. Format problems are thrown as
 * XlsFormatError, and readXls turns them into WorkbookError with the path.
 */
#include "workbook/biff_records.h"
#include "workbook/cfb.h"
#include "workbook/number_format.h"
#include "workbook/workbook.h"
#include "workbook/xls_error.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace sonavel {
namespace {

// The BOF version field value that checkBof rejects as BIFF5.
constexpr std::uint16_t biff5Version = 0x0500;
// The substream type the first BOF must carry for readGlobals to accept the stream.
constexpr std::uint16_t globalsSubstream = 0x0005;
// Bytes of shared text copied into cells, per byte of the file, with a floor for small files.
constexpr std::uint64_t textRatio = 64;
// 128 MiB, the floor for the shared-text budget: with textRatio 64, any file under 2 MiB gets this
// floor, while a 10 MiB file gets 640 MiB.
constexpr std::uint64_t minimumTextBudget = 128ull << 20;

// offset is where the sheet's BOF lies in the workbook stream; worksheet is true only when the
// sheet type byte is 0, and only those sheets are read.
struct SheetEntry {
    std::string name;
    std::size_t offset = 0;
    bool worksheet = false;
};

// xfIsDate is indexed by XF record order, and strings by shared-string index as used by LABELSST
// cells.
struct Globals {
    std::vector<std::string> strings;
    std::vector<bool> xfIsDate;
    std::vector<SheetEntry> sheets;
    DateSystem dateSystem = DateSystem::Base1900;
};

// Builds the value little-endian whatever the host order: p[7] is shifted in first and ends in the
// top byte. Callers must guarantee 8 readable bytes.
double readDouble(const unsigned char* p) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | p[i];
    return std::bit_cast<double>(bits);
}

// An RK value packs a number into 32 bits: a 30-bit integer or the top of a double, optionally
// to be divided by 100.
double rkValue(std::uint32_t rk) {
    // With bit 1 set, the arithmetic shift drops the two flag bits and keeps the sign, so rk 0x0E
    // gives 3. Otherwise the upper 30 bits become the high half of a double. Bit 0 then divides,
    // so rk 0x0F gives 0.03.
    double value = (rk & 0x02) ? static_cast<double>(static_cast<std::int32_t>(rk) >> 2)
                               : std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFC) << 32);
    if (rk & 0x01)
        value /= 100.0;
    return value;
}

// Older BOF types and BIFF5 get their own messages asking for a resave. Any other record that is
// not a BOF, or is shorter than 4 bytes, counts as corruption; the size check also protects the
// reads of bytes 0 to 3 here and in readGlobals.
void checkBof(const BiffRecord& record) {
    if (record.type == biff::bofBiff2 || record.type == biff::bofBiff3 || record.type == biff::bofBiff4)
        throw XlsFormatError(
            "skoroszyt jest zapisany w bardzo starym formacie Excel (2.1–4.0), którego program "
            "nie czyta; zapisz go w programie Excel jako skoroszyt .xls (97–2003) lub .xlsx");
    if (record.type != biff::bof || record.data.size() < 4)
        throwCorrupt("brak początku skoroszytu");
    if (le16(record.data.data()) == biff5Version)
        throw XlsFormatError(
            "skoroszyt jest zapisany w formacie Excel 5.0/95 (BIFF5), którego program nie czyta; "
            "zapisz go w programie Excel jako skoroszyt .xls (97–2003) lub .xlsx");
}

// Depth counting lets nested BOF/EOF pairs pass without ending the walk, and only depth-1 records
// are used. The reader is left just after the globals' own EOF, which parseXls takes as the lowest
// offset a sheet may have.
Globals readGlobals(RecordReader& reader) {
    Globals globals;
    BiffRecord record;
    if (!reader.next(record))
        throwCorrupt("strumień skoroszytu jest pusty");
    checkBof(record);
    if (le16(record.data.data() + 2) != globalsSubstream)
        throwCorrupt("brak danych ogólnych skoroszytu na początku");
    // XF format ids are resolved only after the whole substream is read, so FORMAT records may
    // come before or after the XF records that use them.
    std::unordered_map<std::uint16_t, bool> customFormatIsDate;
    std::vector<std::uint16_t> xfFormats;
    // One reader is reused for every record whose strings are parsed; start rebinds it to the
    // current record.
    ContinuedReader text;
    int depth = 1;
    while (depth > 0) {
        if (!reader.next(record))
            throwCorrupt("strumień skoroszytu kończy się przed końcem danych ogólnych");
        const auto& data = record.data;
        switch (record.type) {
        case biff::bof:
            ++depth;
            break;
        case biff::eof:
            --depth;
            break;
        case biff::filePass:
            throw XlsFormatError(
                "skoroszyt jest zaszyfrowany (chroniony hasłem do otwarcia); zapisz go w programie "
                "Excel bez hasła i wybierz ponownie");
        // A value of 1 selects 1904; any other value keeps 1900.
        case biff::dateMode:
            if (data.size() >= 2 && depth == 1)
                globals.dateSystem = le16(data.data()) == 1 ? DateSystem::Base1904 : DateSystem::Base1900;
            break;
        case biff::boundSheet: {
            if (depth != 1)
                break;
            text.start(record, reader);
            SheetEntry entry;
            entry.offset = text.u32();
            // The sheet is read whatever this byte holds.
            text.u8(); // visibility: hidden sheets are sheets all the same
            entry.worksheet = text.u8() == 0;
            entry.name = text.unicodeString(true);
            globals.sheets.push_back(std::move(entry));
            break;
        }
        case biff::sst: {
            if (depth != 1)
                break;
            text.start(record, reader);
            // The first count is not used; only the second bounds the loop.
            text.u32();
            const std::size_t declared = text.u32();
            // Each string takes at least three bytes, whatever count the record claims.
            globals.strings.reserve(std::min(declared, text.remaining() / 3));
            // The loop stops at the declared count or when the data runs out, whichever comes
            // first. For example, a claim of 1,000,000 strings over 30 bytes reserves 10, and a
            // later index beyond what was read is rejected in the sheet.
            for (std::size_t i = 0; i < declared && text.remaining() > 0; ++i)
                globals.strings.push_back(text.unicodeString());
            break;
        }
        case biff::format: {
            if (depth != 1)
                break;
            text.start(record, reader);
            // A later FORMAT with the same id replaces the earlier verdict.
            const std::uint16_t id = text.u16();
            customFormatIsDate[id] = isDateFormatCode(text.unicodeString());
            break;
        }
        case biff::xf:
            // The format id sits at bytes 2 to 3; the position in xfFormats is the XF index that
            // cells refer to.
            if (depth == 1 && data.size() >= 4)
                xfFormats.push_back(le16(data.data() + 2));
            break;
        default:
            break;
        }
    }
    globals.xfIsDate.reserve(xfFormats.size());
    // An id defined by a FORMAT record is judged by its code, which takes precedence over the
    // built-in table for the same id.
    for (std::uint16_t id : xfFormats) {
        const auto custom = customFormatIsDate.find(id);
        globals.xfIsDate.push_back(custom != customFormatIsDate.end() ? custom->second
                                                                      : isBuiltinDateFormatXls(id));
    }
    return globals;
}

// Reads one worksheet per call through the RecordReader shared with readGlobals. cells_ and
// pendingString_ belong to the sheet being read, while textBudget_ runs down across every sheet of
// the workbook.
class SheetReader {
public:
    SheetReader(const Globals& globals, RecordReader& reader, std::size_t fileSize)
        : globals_(globals), reader_(reader),
          textBudget_(std::max<std::uint64_t>(minimumTextBudget, std::uint64_t{textRatio} * fileSize)) {}

    // The reader is seeked twice, first for counting and then for reading. On return it sits after
    // the sheet's closing EOF, which parseXls records as the new lower bound.
    std::vector<PlacedCell> read(const SheetEntry& entry) {
        cells_.clear();
        // A stale index would point into the previous sheet's cells and patch the wrong cell.
        pendingString_.reset();
        // Sized exactly beforehand: a big sheet grown by doubling would hold up to twice its cells.
        cells_.reserve(countCells(entry.offset));
        reader_.seek(entry.offset);
        BiffRecord record;
        if (!reader_.next(record))
            throwCorrupt("arkusz \"" + entry.name + "\" zaczyna się poza końcem skoroszytu");
        if (record.type != biff::bof)
            throwCorrupt("brak początku arkusza \"" + entry.name + "\"");
        int depth = 1;
        while (depth > 0) {
            if (!reader_.next(record))
                throwCorrupt("arkusz \"" + entry.name + "\" nie ma zakończenia");
            if (record.type == biff::bof)
                ++depth;
            else if (record.type == biff::eof)
                --depth;
            else if (depth == 1) // records of nested substreams (embedded charts) are skipped
                cellRecord(record, entry.name);
        }
        return std::move(cells_);
    }

private:
    // The cells the sheet's records hold, from a walk over the record headers; damage is left to
    // the reading walk to report.
    std::size_t countCells(std::size_t offset) {
        reader_.seek(offset);
        std::size_t count = 0;
        // Depth starts at 0 because the first record is the sheet's own BOF. Cells are counted
        // only at depth 1, matching what cellRecord stores. A damage exception ends the count with
        // what was found so far.
        int depth = 0;
        BiffRecord record;
        try {
            while (reader_.next(record)) {
                switch (record.type) {
                case biff::bof:
                    ++depth;
                    break;
                case biff::eof:
                    // Ends at the EOF closing the sheet, or at an EOF met before any BOF.
                    if (--depth <= 0)
                        return count;
                    break;
                case biff::mulRk:
                    if (depth == 1 && record.data.size() >= 6)
                        count += (record.data.size() - 6) / 6;
                    break;
                case biff::number:
                case biff::rk:
                case biff::labelSst:
                case biff::label:
                case biff::richString:
                case biff::boolErr:
                case biff::formula:
                    count += depth == 1 ? 1 : 0;
                    break;
                default:
                    break;
                }
            }
        } catch (const XlsFormatError&) {
        }
        return count;
    }

    // An XF index outside xfIsDate gives a plain Number.
    Cell numberCell(double value, std::uint16_t xfIndex) const {
        const bool date = xfIndex < globals_.xfIsDate.size() && globals_.xfIsDate[xfIndex];
        return Cell{date ? CellType::Date : CellType::Number, value, {}};
    }

    // Row at bytes 0 to 1 and column at 2 to 3, the layout of every record passed here.
    void put(const unsigned char* data, Cell cell) {
        cells_.push_back(PlacedCell{le16(data), le16(data + 2), std::move(cell)});
    }

    static void need(const BiffRecord& record, std::size_t size, const std::string& sheet) {
        if (record.data.size() < size)
            throwCorrupt("za krótki rekord komórki w arkuszu \"" + sheet + "\"");
    }

    // Each value record clears pendingString_, so a STRING fills a formula cell only when no other
    // cell record stands between them.
    void cellRecord(const BiffRecord& record, const std::string& sheet) {
        const unsigned char* d = record.data.data();
        switch (record.type) {
        case biff::number:
            // XF index at byte 4 and the double at bytes 6 to 13, hence 14 bytes.
            need(record, 14, sheet);
            pendingString_.reset();
            put(d, numberCell(readDouble(d + 6), le16(d + 4)));
            break;
        case biff::rk:
            need(record, 10, sheet);
            pendingString_.reset();
            put(d, numberCell(rkValue(le32(d + 6)), le16(d + 4)));
            break;
        case biff::mulRk: {
            need(record, 6, sheet);
            pendingString_.reset();
            // Items start at offset 4, each holding an XF index and then an RK. The 6 subtracted
            // cover row, first column and the trailing last-column field. For example, 18 bytes
            // give 2 cells, at first and first+1.
            const std::uint16_t row = le16(d);
            const std::size_t first = le16(d + 2);
            const std::size_t count = (record.data.size() - 6) / 6;
            for (std::size_t i = 0; i < count; ++i) {
                const unsigned char* item = d + 4 + 6 * i;
                cells_.push_back(PlacedCell{row, first + i, numberCell(rkValue(le32(item + 2)), le16(item))});
            }
            break;
        }
        case biff::labelSst: {
            need(record, 10, sheet);
            pendingString_.reset();
            const std::uint32_t index = le32(d + 6);
            if (index >= globals_.strings.size())
                throwCorrupt("komórka w arkuszu \"" + sheet + "\" wskazuje nieistniejący tekst");
            const std::string& text = globals_.strings[index];
            // Each cell gets its own copy of a shared text: a small file placing one long text in
            // many cells could otherwise ask for memory out of all proportion to its size.
            if (text.size() > 15) {
                // Texts of up to 15 bytes are not charged. A 1 MiB file gets 128 MiB, so a
                // 1000-byte text fits in about 134,217 cells before this throws.
                if (text.size() > textBudget_)
                    throw XlsFormatError("arkusz \"" + sheet +
                                         "\" powtarza w komórkach więcej tekstu, niż może pomieścić plik tej "
                                         "wielkości (plik uszkodzony albo spreparowany)");
                textBudget_ -= text.size();
            }
            put(d, Cell{CellType::Text, 0.0, text});
            break;
        }
        case biff::label:
        case biff::richString: {
            need(record, 6, sheet);
            pendingString_.reset();
            text_.start(record, reader_);
            // Steps over row, column and XF index to the string.
            text_.skip(6);
            put(d, Cell{CellType::Text, 0.0, text_.unicodeString()});
            break;
        }
        case biff::boolErr:
            need(record, 8, sheet);
            pendingString_.reset();
            // A nonzero byte 7 marks an error whose code is byte 6; otherwise byte 6 is the
            // boolean.
            if (d[7])
                put(d, Cell{CellType::Error, static_cast<double>(d[6]), {}});
            else
                put(d, Cell{CellType::Boolean, d[6] ? 1.0 : 0.0, {}});
            break;
        case biff::formula:
            need(record, 14, sheet);
            pendingString_.reset();
            formulaResult(record);
            break;
        case biff::string:
            // The text result of the formula just before; shared-formula and array records may
            // stand between them.
            if (pendingString_) {
                text_.start(record, reader_);
                // An index rather than a reference, so it stays valid even if cells_ grows.
                Cell& cell = cells_[*pendingString_].cell;
                cell.text = text_.unicodeString();
                cell.type = CellType::Text;
                pendingString_.reset();
            }
            break;
        default:
            break;
        }
    }

    void formulaResult(const BiffRecord& record) {
        const unsigned char* d = record.data.data();
        // A cached result whose bytes 12 to 13 are not both 0xFF is a double; otherwise byte 6
        // tags the kind and byte 8 holds its value.
        if (d[12] != 0xFF || d[13] != 0xFF) {
            put(d, numberCell(readDouble(d + 6), le16(d + 4)));
            return;
        }
        switch (d[6]) {
        case 0: // text, in the STRING record that follows; without one nothing was cached
            // Taken before put, so the index names the cell pushed on the next line, which keeps
            // the default Cell if no STRING follows.
            pendingString_ = cells_.size();
            put(d, Cell{});
            break;
        case 1:
            put(d, Cell{CellType::Boolean, d[8] ? 1.0 : 0.0, {}});
            break;
        case 2:
            put(d, Cell{CellType::Error, static_cast<double>(d[8]), {}});
            break;
        case 3: // an empty text, which is a value, unlike an empty cell
            put(d, Cell{CellType::Text, 0.0, {}});
            break;
        // Other tags store no cell.
        default:
            break;
        }
    }

    const Globals& globals_;
    RecordReader& reader_;
    ContinuedReader text_;
    std::vector<PlacedCell> cells_;
    std::optional<std::size_t> pendingString_;
    std::uint64_t textBudget_;
};

// "Workbook" is preferred. The encryption streams mark a password-protected OOXML package wrapped
// in a compound file.
std::vector<unsigned char> workbookStream(const CompoundFile& file) {
    if (file.hasStream("Workbook"))
        return file.readStream("Workbook");
    // Excel 5.0/95 names the stream "Book"; its first record tells the version either way.
    if (file.hasStream("Book"))
        return file.readStream("Book");
    if (file.hasStream("EncryptionInfo") || file.hasStream("EncryptedPackage"))
        throw XlsFormatError(
            "skoroszyt .xlsx/.xlsm jest zaszyfrowany (chroniony hasłem do otwarcia); zapisz go "
            "w programie Excel bez hasła i wybierz ponownie");
    throw XlsFormatError("plik nie jest skoroszytem programu Excel (to inny dokument pakietu Office)");
}

Workbook parseXls(std::span<const unsigned char> bytes, const std::filesystem::path& path) {
    const CompoundFile file(bytes);
    const std::vector<unsigned char> stream = workbookStream(file);
    RecordReader reader(stream);
    const Globals globals = readGlobals(reader);

    // Sheets are read in stream order and may not overlap: a damaged sheet list pointing many
    // entries into one place would otherwise cost time out of all proportion to the file.
    std::vector<std::size_t> order;
    // Only worksheets are read; other sheet types are dropped from the result.
    for (std::size_t i = 0; i < globals.sheets.size(); ++i)
        if (globals.sheets[i].worksheet)
            order.push_back(i);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return globals.sheets[a].offset < globals.sheets[b].offset;
    });
    // Indexed by sheet-list position, so the result keeps workbook order although sheets are read
    // in offset order.
    std::vector<std::vector<PlacedCell>> cells(globals.sheets.size());
    SheetReader sheetReader(globals, reader, bytes.size());
    // The first bound is the end of the globals. After each sheet it moves to that sheet's end, so
    // two entries with the same offset fail on the second.
    std::size_t readUpTo = reader.offset();
    for (std::size_t index : order) {
        const SheetEntry& entry = globals.sheets[index];
        if (entry.offset < readUpTo)
            throwCorrupt("arkusz \"" + entry.name + "\" nachodzi na inne dane skoroszytu");
        cells[index] = sheetReader.read(entry);
        readUpTo = reader.offset();
    }

    std::vector<Sheet> sheets;
    sheets.reserve(order.size());
    for (std::size_t i = 0; i < globals.sheets.size(); ++i)
        if (globals.sheets[i].worksheet)
            sheets.emplace_back(globals.sheets[i].name, std::move(cells[i]));
    return Workbook(path, std::move(sheets), globals.dateSystem);
}

} // namespace

// Only XlsFormatError gains the path; any other exception passes through unchanged.
Workbook readXls(std::span<const unsigned char> bytes, const std::filesystem::path& path) {
    try {
        return parseXls(bytes, path);
    } catch (const XlsFormatError& error) {
        throw WorkbookError(path.string() + ": " + error.what());
    }
}

} // namespace sonavel
