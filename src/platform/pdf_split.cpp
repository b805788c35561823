/*
 * Splits one PDF into several files with the qpdf library, each file holding a page range of the
 * source. splitPdf opens the source once, checks each part's range against the page count and
 * writes the parts in order. writePart copies the pages into an empty document and carries some
 * document information and catalog entries over. It then rebuilds the bookmarks that lead into
 * those pages through OutlineCopy, which maps source page objects to their copies. A failure while
 * writing a part removes that part's file and throws FileError; parts already written stay on
 * disk.
 */
#include "platform/pdf_split.h"

#include "platform/files.h"

// qpdf's headers otherwise warn of its old smart pointer, which nothing here uses.
#define POINTERHOLDER_TRANSITION 4
#include <exception>
#include <map>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFOutlineObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace sonavel {
namespace fs = std::filesystem;

namespace {

// The page a bookmark leads to; a named destination may be a dictionary holding it under /D.
QPDFObjectHandle destinationPage(QPDFOutlineObjectHelper& item) {
    QPDFObjectHandle destination = item.getDest();
    if (destination.isDictionary())
        destination = destination.getKey("/D");
    // The first item of a destination array is the page; an empty array or any other object gives
    // a null page.
    if (destination.isArray() && destination.getArrayNItems() > 0)
        return destination.getArrayItem(0);
    return QPDFObjectHandle::newNull();
}

// Bookmarks of the source that lead into a part, rebuilt in the part's document with the part's pages.
class OutlineCopy {
public:
    OutlineCopy(QPDF& part, std::map<QPDFObjGen, QPDFObjectHandle> pages)
        : part_(part), pages_(std::move(pages)) {}

    // Appends the items under `parent` (an outline dictionary of the part); returns how many it appended.
    int copy(std::vector<QPDFOutlineObjectHelper> items, QPDFObjectHandle parent) {
        QPDFObjectHandle previous;
        int count = 0;
        for (QPDFOutlineObjectHelper& item : items) {
            QPDFObjectHandle page = destinationPage(item);
            // Only a page that is a dictionary and one of the copied pages counts. A bookmark to a
            // page outside the part has no target.
            const auto target = page.isDictionary() ? pages_.find(page.getObjGen()) : pages_.end();
            QPDFObjectHandle copy = part_.makeIndirectObject(QPDFObjectHandle::newDictionary());
            copy.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(item.getTitle()));
            copy.replaceKey("/Parent", parent);
            // Children are copied first, so an item that leads outside the part is still kept when
            // some descendant leads inside. For example, a chapter bookmark on page 1 with a
            // section on page 5 stays in the part holding pages 4–6, but without a destination of
            // its own.
            const int children = this->copy(item.getKids(), copy);
            if (target == pages_.end() && children == 0)
                continue;
            if (target != pages_.end()) {
                QPDFObjectHandle destination = QPDFObjectHandle::newArray();
                destination.appendItem(target->second);
                // /Fit shows the whole page, because the source destination's position and zoom
                // are not carried over.
                destination.appendItem(QPDFObjectHandle::newName("/Fit"));
                copy.replaceKey("/Dest", destination);
            }
            // Siblings are chained with /Next and /Prev. /First is set only for the first item
            // appended, and /Last is updated after every item.
            if (previous.isInitialized()) {
                previous.replaceKey("/Next", copy);
                copy.replaceKey("/Prev", previous);
            } else {
                parent.replaceKey("/First", copy);
            }
            parent.replaceKey("/Last", copy);
            previous = copy;
            ++count;
        }
        if (count > 0)
            parent.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
        return count;
    }

private:
    QPDF& part_;
    std::map<QPDFObjGen, QPDFObjectHandle> pages_;
};

void writePart(QPDF& source, QPDFOutlineDocumentHelper& outlines,
               const std::vector<QPDFPageObjectHelper>& pages, const PdfPart& part) {
    QPDF document;
    document.emptyPDF();
    QPDFPageDocumentHelper pageHelper(document);
    std::map<QPDFObjGen, QPDFObjectHandle> copied;
    for (int number = part.firstPage; number <= part.lastPage; ++number) {
        // Page numbers are 1-based, and splitPdf has already checked the range.
        const QPDFPageObjectHelper& page = pages[static_cast<std::size_t>(number - 1)];
        // false appends the page at the end, keeping the source order.
        pageHelper.addPage(page, false);
        // The key is the source page's object number and generation, which is how bookmarks refer
        // to it. The value is the copy just appended.
        copied.emplace(page.getObjectHandle().getObjGen(), pageHelper.getAllPages().back().getObjectHandle());
    }

    QPDFObjectHandle info = document.makeIndirectObject(QPDFObjectHandle::newDictionary());
    QPDFObjectHandle sourceInfo = source.getTrailer().getKey("/Info");
    // Only string values of these keys are carried over. The part's own title, subject and
    // keywords follow, and its author replaces the source's when one is given.
    if (sourceInfo.isDictionary())
        for (const char* key : {"/Author", "/Creator", "/Producer", "/CreationDate", "/ModDate"})
            if (QPDFObjectHandle value = sourceInfo.getKey(key); value.isString())
                info.replaceKey(key, QPDFObjectHandle::newString(value.getStringValue()));
    info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(part.info.title));
    info.replaceKey("/Subject", QPDFObjectHandle::newUnicodeString(part.info.subject));
    info.replaceKey("/Keywords", QPDFObjectHandle::newUnicodeString(part.info.keywords));
    if (!part.info.author.empty())
        info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(part.info.author));
    document.getTrailer().replaceKey("/Info", info);

    QPDFObjectHandle root = document.getRoot();
    QPDFObjectHandle sourceRoot = source.getRoot();
    // The part's language is set first, so the loop below takes the source's /Lang only when the
    // part has none.
    if (!part.info.language.empty())
        root.replaceKey("/Lang", QPDFObjectHandle::newUnicodeString(part.info.language));
    for (const char* key : {"/Lang", "/PageMode"})
        if (QPDFObjectHandle value = sourceRoot.getKey(key);
            !root.hasKey(key) && (value.isString() || value.isName()))
            root.replaceKey(key, value.isString() ? QPDFObjectHandle::newString(value.getStringValue())
                                                  : QPDFObjectHandle::newName(value.getName()));

    if (outlines.hasOutlines()) {
        QPDFObjectHandle top = document.makeIndirectObject(QPDFObjectHandle::newDictionary());
        top.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
        // The outline root is attached only when at least one bookmark leads into the part.
        if (OutlineCopy(document, copied).copy(outlines.getTopLevelOutlines(), top) > 0)
            root.replaceKey("/Outlines", top);
    }

    QPDFWriter writer(document, part.path.c_str());
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
}

} // namespace

void splitPdf(const fs::path& source, const std::vector<PdfPart>& parts) {
    QPDF document;
    // Its own warnings would reach the operator's console; what matters comes back as an error.
    document.setSuppressWarnings(true);
    try {
        document.processFile(source.c_str());
    } catch (const std::exception& error) {
        throw FileError("nie można odczytać pliku PDF " + source.string() + ": " + error.what());
    }
    const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(document).getAllPages();
    // Read once for all parts: the source's bookmarks, with its named destinations.
    QPDFOutlineDocumentHelper outlines(document);
    for (const PdfPart& part : parts) {
        // Ranges are 1-based and inclusive. With 10 pages, 3–10 passes, while 0–2 and 8–11 are
        // refused. A refused part throws before it is written, after the earlier parts are already
        // on disk.
        if (part.firstPage < 1 || part.lastPage < part.firstPage ||
            part.lastPage > static_cast<int>(pages.size()))
            throw FileError("plik PDF " + source.string() + " nie ma stron " +
                            std::to_string(part.firstPage) + "–" + std::to_string(part.lastPage) +
                            " (ma ich " + std::to_string(pages.size()) + ")");
        try {
            writePart(document, outlines, pages, part);
        } catch (const std::exception& error) {
            std::error_code ignored;
            // Only the file of the part that failed is removed.
            fs::remove(part.path, ignored);
            throw FileError("nie można zapisać pliku " + part.path.string() + ": " + error.what());
        }
    }
}

std::string pdfLiteralText(std::string_view literal) {
    try {
        // The text is wrapped in parentheses and parsed as a PDF literal string, so its escapes
        // are resolved before the value is turned into UTF-8. A non-string result or text that
        // does not parse gives an empty string.
        QPDFObjectHandle string = QPDFObjectHandle::parse("(" + std::string(literal) + ")");
        return string.isString() ? string.getUTF8Value() : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace sonavel
