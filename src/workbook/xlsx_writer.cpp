/*
 * Writes given values into cells of an existing .xlsx or .xlsm file. writeCells validates the
 * assignments, groups them by sheet and position, and reads the file. rewrittenPackage resolves
 * each sheet to its worksheet part, rewrites that part's XML with writeSheetCells and asks the
 * workbook part for a full recalculation. replaceParts swaps just those parts inside the ZIP
 * archive in memory, and the result replaces the file atomically with its permissions reapplied.
 * Nothing is written until every step before the write has succeeded.
 */
#include "workbook/xlsx_writer.h"

#include "platform/files.h"
#include "workbook/ooxml_package.h"
#include "workbook/ooxml_relationships.h"
#include "workbook/workbook.h"
#include "workbook/xlsx_parts.h"
#include "workbook/xlsx_values.h"
#include "workbook/xlsx_writer_sheet.h"
#include "workbook/xlsx_writer_xml.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <zip.h>

namespace sonavel {
namespace {

namespace fs = std::filesystem;

// Parts that the writer edits are read whole; spreadsheet templates stay far below this.
constexpr std::size_t partLimit = 256u << 20;

using Position = std::pair<std::size_t, std::size_t>;
using SheetWrites = std::map<std::string, std::map<Position, const CellValue*>>;

// Every assignment is checked for a valid address, a finite number and text that escapeCellText
// accepts. Positions are keyed by row then column, so each sheet's writes come out sorted and a
// second assignment to the same cell is an error. The map holds pointers into cells, which must
// outlive it.
SheetWrites groupBySheet(const std::vector<CellAssignment>& cells) {
    SheetWrites sheets;
    for (const auto& assignment : cells) {
        const std::string where =
            "arkusz " + inQuotes(assignment.sheet) + ", komórka " + inQuotes(assignment.cell);
        const auto reference = parseCellReference(assignment.cell);
        if (!reference)
            throw WorkbookError(where + ": to nie jest adres komórki (np. D14)");
        if (const double* number = std::get_if<double>(&assignment.value); number && !std::isfinite(*number))
            throw WorkbookError(where + ": wartość nie jest liczbą skończoną");
        if (const std::string* text = std::get_if<std::string>(&assignment.value)) {
            try {
                // Escaping is tried here only so that a bad text is reported with its sheet and
                // cell; the result is discarded.
                escapeCellText(*text);
            } catch (const WorkbookError& error) {
                throw WorkbookError(where + ": " + error.what());
            }
        }
        if (!sheets[assignment.sheet]
                 .emplace(Position{reference->row, reference->col}, &assignment.value)
                 .second)
            throw WorkbookError(where + ": komórka podana więcej niż raz");
    }
    return sheets;
}

struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipSourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};

[[noreturn]] void throwZip(const std::string& what, zip_error_t* error) {
    throw WorkbookError(what + ": " + zip_error_strerror(error));
}

// The package with the given parts replaced. libzip copies the entries that do not change as they
// are stored, compressed bytes and all; only the replaced parts are compressed anew.
std::string replaceParts(const std::string& bytes, const std::map<std::string, std::string>& parts) {
    zip_error_t error;
    zip_error_init(&error);
    // libzip takes its own copy of the package: when it writes the new archive it keeps the
    // unchanged beginning in the same memory, and a buffer it does not own is freed by it all the
    // same (libzip 1.7) while the string still holds it.
    void* copy = std::malloc(std::max<std::size_t>(bytes.size(), 1));
    if (copy == nullptr)
        throw std::bad_alloc();
    std::memcpy(copy, bytes.data(), bytes.size());
    std::unique_ptr<zip_source_t, ZipSourceFree> source(
        zip_source_buffer_create(copy, bytes.size(), 1, &error));
    if (!source) {
        std::free(copy);
        throwZip("nie można przygotować zapisu archiwum", &error);
    }
    // The archive takes over the source when it opens; one more reference keeps the written result.
    zip_source_keep(source.get());
    std::unique_ptr<zip_t, ZipDiscard> archive(zip_open_from_source(source.get(), 0, &error));
    if (!archive) {
        zip_source_free(source.get());
        throwZip("archiwum ZIP jest uszkodzone", &error);
    }
    for (const auto& [name, content] : parts) {
        // Names are matched without regard to case, and a part missing from the archive fails
        // instead of being added.
        const zip_int64_t index = zip_name_locate(archive.get(), name.c_str(), ZIP_FL_NOCASE);
        // The replacement buffer is used in place and not freed by libzip, so parts must stay
        // alive until zip_close reads it.
        zip_source_t* data = zip_source_buffer(archive.get(), content.data(), content.size(), 0);
        if (index < 0 || !data ||
            zip_file_replace(archive.get(), static_cast<zip_uint64_t>(index), data, 0) < 0) {
            if (data)
                zip_source_free(data);
            throwZip("nie można zastąpić części " + name, zip_get_error(archive.get()));
        }
        // Replaced parts are stored with deflate whatever their earlier method was.
        zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(archive.get()) < 0)
        throwZip("nie można zapisać archiwum", zip_get_error(archive.get()));
    // zip_close frees the archive when it succeeds, so the pointer is released to avoid discarding
    // it again.
    archive.release();

    std::string result;
    // The extra reference from zip_source_keep now holds the written archive, which is read back
    // in 64 KiB pieces.
    if (zip_source_open(source.get()) < 0)
        throwZip("nie można odczytać zapisanego archiwum", zip_source_error(source.get()));
    char chunk[1 << 16];
    zip_int64_t got = 0;
    while ((got = zip_source_read(source.get(), chunk, sizeof chunk)) > 0)
        result.append(chunk, static_cast<std::size_t>(got));
    zip_source_close(source.get());
    // A negative count means the read failed, not that it ended.
    if (got < 0)
        throwZip("nie można odczytać zapisanego archiwum", zip_source_error(source.get()));
    return result;
}

std::string sheetPart(OoxmlPackage& package, const std::string& workbookPart, const WorkbookPart& workbook,
                      const std::vector<Relationship>& relationships, const std::string& sheet,
                      const std::string& firstCell) {
    // The sheet is found by its name in the workbook part; firstCell only names a cell in the
    // messages.
    const auto entry = std::find_if(workbook.sheets.begin(), workbook.sheets.end(),
                                    [&](const auto& item) { return item.first == sheet; });
    if (entry == workbook.sheets.end())
        throw WorkbookError("brak arkusza " + inQuotes(sheet) + " (komórka " + firstCell + ")");
    const auto relationship =
        std::find_if(relationships.begin(), relationships.end(),
                     [&](const Relationship& item) { return item.id == entry->second; });
    if (relationship == relationships.end())
        throw WorkbookError("arkusz " + inQuotes(sheet) + ": brak powiązania " + inQuotes(entry->second) +
                            " w części " + relationshipsPartOf(workbookPart) + " (plik uszkodzony)");
    if (!relationshipIs(relationship->type, "worksheet"))
        throw WorkbookError("arkusz " + inQuotes(sheet) + " nie ma komórek (to arkusz wykresu lub makr)");
    if (!package.hasPart(relationship->part))
        throw WorkbookError("arkusz " + inQuotes(sheet) + ": brak części " + relationship->part +
                            " (plik uszkodzony)");
    return relationship->part;
}

std::string rewrittenPackage(const std::string& bytes, const SheetWrites& sheets) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    static constexpr unsigned char zipMagic[] = {'P', 'K', 0x03, 0x04};
    // The bytes must begin with a ZIP local file header, so any other kind of file is refused
    // before parsing.
    if (bytes.size() < sizeof zipMagic || !std::equal(std::begin(zipMagic), std::end(zipMagic), data))
        throw WorkbookError(
            "to nie jest skoroszyt .xlsx ani .xlsm; program zapisuje komórki tylko w tych formatach");

    OoxmlPackage package(std::span<const unsigned char>(data, bytes.size()));
    OutputBudget budget(bytes.size());
    const std::string workbookPart = findWorkbookPart(package);
    if (workbookPart.ends_with(".bin"))
        throw WorkbookError(
            "to skoroszyt binarny .xlsb; program zapisuje komórki tylko w skoroszytach .xlsx i .xlsm");
    const WorkbookPart workbook = readWorkbookPart(package, workbookPart, budget);
    const auto relationships = readRelationships(package, workbookPart);

    std::map<std::string, std::string> replaced;
    for (const auto& [sheet, cells] : sheets) {
        // Each sheet's map is non-empty and ordered, so its first entry is the lowest row and
        // column, named in errors about the sheet itself.
        const std::string firstCell = cellName(cells.begin()->first.first, cells.begin()->first.second);
        const std::string part = sheetPart(package, workbookPart, workbook, relationships, sheet, firstCell);
        std::vector<CellWrite> writes;
        for (const auto& [position, value] : cells)
            writes.push_back({position.first, position.second, *value});
        // Parts are read whole, up to partLimit, and checked as well-formed XML before
        // writeSheetCells rewrites them.
        const std::string xml = package.readPart(part, partLimit);
        try {
            checkWellFormed(xml, part);
            replaced[part] = writeSheetCells(xml, writes, part);
        } catch (const WorkbookError& error) {
            throw WorkbookError("arkusz " + inQuotes(sheet) + ": " + error.what());
        }
    }
    const std::string workbookXml = package.readPart(workbookPart, partLimit);
    checkWellFormed(workbookXml, workbookPart);
    // The workbook part is replaced only when requesting full calculation changed its text.
    std::string recalculated = requestFullCalculation(workbookXml, workbookPart);
    if (recalculated != workbookXml)
        replaced[workbookPart] = std::move(recalculated);
    return replaceParts(bytes, replaced);
}

// Errors of the file system name the file already.
template <typename Step> auto fileStep(const Step& step) {
    try {
        return step();
    } catch (const FileError& error) {
        throw WorkbookError(error.what());
    }
}

// Errors found in the content get the file's name in front.
template <typename Step> auto contentStep(const fs::path& path, const Step& step) {
    try {
        return step();
    } catch (const WorkbookError& error) {
        throw WorkbookError(path.string() + ": " + error.what());
    }
}

} // namespace

void writeCells(const fs::path& path, const std::vector<CellAssignment>& cells) {
    if (cells.empty())
        return;
    // Assignments are validated before the file is read, so a bad address fails without any file
    // access.
    const SheetWrites sheets = contentStep(path, [&] { return groupBySheet(cells); });
    const std::string bytes = fileStep([&] { return readFileBytes(path); });
    const std::string written = contentStep(path, [&] { return rewrittenPackage(bytes, sheets); });
    std::error_code ignored;
    // Permissions are read before writing and reapplied after it. If they cannot be read they are
    // left as the write produced them, and failures to reapply them are ignored.
    const fs::perms permissions = fs::status(path, ignored).permissions();
    fileStep([&] { writeFileAtomic(path, written); });
    if (permissions != fs::perms::unknown)
        fs::permissions(path, permissions, ignored);
}

} // namespace sonavel
