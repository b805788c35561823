/*
 * Scans XML text tag by tag, reporting each tag's byte span, name, attributes as written and depth
 * without building a tree, so that callers can splice edits by offset. Processing instructions,
 * comments and CDATA are skipped, a document type declaration is refused, and tags are split the
 * way the pull parser splits them, so both see the same tags. startTag and endTag rebuild tags
 * from the scanned parts, checkWellFormed runs the pull reader over finished text, and
 * escapeCellText turns a UTF-8 string into cell text.
 */
#include "workbook/xlsx_writer_xml.h"

#include "workbook/ooxml_xml_reader.h"
#include "workbook/workbook.h"
#include "workbook/xlsx_values.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace sonavel {
namespace {

bool isSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

// Writes the _xHHHH_ form with four upper-case hex digits, e.g. 0x1F gives "_x001F_" and '_'
// (0x5F) gives "_x005F_".
std::string hex4(unsigned value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text = "_x";
    for (int shift = 12; shift >= 0; shift -= 4)
        text += digits[(value >> shift) & 0xF];
    return text + "_";
}

bool isHexDigit(char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
}

// The length of the UTF-8 sequence at `at`, 0 when it is not one.
std::size_t utf8Length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // The lead byte fixes the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; continuation
    // bytes and 0xF8 or above give 0.
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
    // Lead bytes 0xC0 and 0xC1 could only encode values below 0x80, an overlong form.
    if (length == 2 && lead < 0xC2)
        return 0;
    if (length == 3) {
        const unsigned cp = (lead & 0x0Fu) << 12 | (byte(at + 1) & 0x3Fu) << 6 | (byte(at + 2) & 0x3Fu);
        // Refused: overlong forms below 0x800 and the surrogate range D800 to DFFF.
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
            return 0;
    }
    if (length == 4) {
        // The lead and second byte are enough for the bounds: lead 0xF4 with second byte 0x90
        // gives 0x110000, over the limit, and lead 0xF0 with a second byte below 0x90 gives an
        // overlong value below 0x10000.
        const unsigned cp = (lead & 0x07u) << 18 | (byte(at + 1) & 0x3Fu) << 12;
        if (cp < 0x10000 || cp > 0x10FFFF)
            return 0;
    }
    return length;
}

} // namespace

std::string_view XmlTag::localName() const {
    const auto colon = name.rfind(':');
    // "x:row" gives "row"; a name without a colon is returned whole.
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view XmlTag::prefix() const {
    const auto colon = name.rfind(':');
    // The prefix keeps its colon, "x:row" gives "x:", so it can be joined straight to a local
    // name.
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon + 1);
}

// Returns the first attribute of that name with references decoded: lt, gt, quot and apos by name,
// numeric ones in decimal or hex (e.g. "&#x41;" gives "A"); any other named reference becomes '&'.
std::optional<std::string> XmlTag::attribute(std::string_view wanted) const {
    for (const auto& attribute : attributes) {
        if (attribute.name != wanted)
            continue;
        // The part has been checked, so every '&' starts a valid reference.
        std::string value;
        const std::string_view raw = attribute.rawValue;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                value += raw[i];
                continue;
            }
            const std::size_t semicolon = raw.find(';', i);
            const std::string_view entity = raw.substr(i + 1, semicolon - i - 1);
            if (entity.starts_with('#')) {
                const bool hex = entity.size() > 1 && entity[1] == 'x';
                std::uint32_t codePoint = 0;
                std::from_chars(entity.data() + (hex ? 2 : 1), entity.data() + entity.size(), codePoint,
                                hex ? 16 : 10);
                appendUtf8(static_cast<char32_t>(codePoint), value);
            } else {
                value += entity == "lt"     ? '<'
                         : entity == "gt"   ? '>'
                         : entity == "quot" ? '"'
                         : entity == "apos" ? '\''
                                            : '&';
            }
            i = semicolon;
        }
        return value;
    }
    return std::nullopt;
}

XmlTagScanner::XmlTagScanner(std::string_view xml, std::string part) : xml_(xml), part_(std::move(part)) {}

void XmlTagScanner::fail(const std::string& what) const {
    throw WorkbookError("część " + part_ + ": niepoprawny XML (" + what + ", bajt " + std::to_string(pos_) +
                        ")");
}

std::size_t XmlTagScanner::skipPast(std::string_view terminator, const char* what) {
    // Searched from after "<?" or "<!", as the pull parser does: "<?>" does not end itself.
    const std::size_t at = xml_.find(terminator, pos_ + 2);
    if (at == std::string_view::npos)
        fail(std::string("część kończy się w środku ") + what);
    // Returns the offset just past the terminator.
    return at + terminator.size();
}

std::optional<XmlTag> XmlTagScanner::next() {
    for (;;) {
        // When no '<' is left, the part must have closed every element it opened.
        pos_ = xml_.find('<', pos_);
        if (pos_ == std::string_view::npos) {
            pos_ = xml_.size();
            if (!open_.empty())
                fail("część kończy się przed zamknięciem elementu <" + std::string(open_.back()) + ">");
            return std::nullopt;
        }
        const std::string_view rest = xml_.substr(pos_);
        if (rest.starts_with("<?")) {
            pos_ = skipPast("?>", "instrukcji przetwarzania");
        } else if (rest.starts_with("<!--")) {
            pos_ = skipPast("-->", "komentarza");
        } else if (rest.starts_with("<![CDATA[")) {
            pos_ = skipPast("]]>", "sekcji CDATA");
        } else if (rest.starts_with("<!")) {
            fail("deklaracje typu dokumentu są niedozwolone");
        } else {
            break;
        }
    }

    // Split as the pull parser does, so that both see the same tags: the end of the tag is the
    // first '>' outside quotes, a '/' before it closes an empty element, the name runs to the first
    // blank.
    XmlTag tag;
    tag.begin = pos_;
    std::size_t i = pos_ + 1;
    // A '>' inside a quoted value does not end the tag, and a '<' outside quotes is refused.
    for (char quote = 0; i < xml_.size() && (quote || xml_[i] != '>'); ++i) {
        if (quote && xml_[i] == quote)
            quote = 0;
        else if (!quote && (xml_[i] == '"' || xml_[i] == '\''))
            quote = xml_[i];
        else if (!quote && xml_[i] == '<')
            fail("znak < wewnątrz znacznika");
    }
    if (i >= xml_.size())
        fail("część kończy się w środku znacznika");
    std::string_view inner = xml_.substr(pos_ + 1, i - pos_ - 1);
    ++i;
    if (inner.starts_with('/')) {
        tag.kind = XmlTag::Kind::End;
        inner.remove_prefix(1);
        // Blanks before the '>' of an end tag, as in "</row >", are dropped from the name.
        while (!inner.empty() && isSpace(inner.back()))
            inner.remove_suffix(1);
        tag.name = inner;
    } else {
        // A '/' just before '>' marks an empty element and is removed before the name and
        // attributes are read.
        tag.kind = inner.ends_with('/') ? XmlTag::Kind::Empty : XmlTag::Kind::Start;
        if (tag.kind == XmlTag::Kind::Empty)
            inner.remove_suffix(1);
        std::size_t at = 0;
        while (at < inner.size() && !isSpace(inner[at]))
            ++at;
        tag.name = inner.substr(0, at);
        for (;;) {
            while (at < inner.size() && isSpace(inner[at]))
                ++at;
            if (at == inner.size())
                break;
            const std::size_t attributeStart = at;
            while (at < inner.size() && !isSpace(inner[at]) && inner[at] != '=')
                ++at;
            XmlAttributeSpan attribute;
            attribute.name = inner.substr(attributeStart, at - attributeStart);
            while (at < inner.size() && isSpace(inner[at]))
                ++at;
            // The name ends at a blank or '='; blanks around '=' are allowed, but a value must
            // follow.
            if (attribute.name.empty() || at == inner.size() || inner[at] != '=')
                fail("atrybut bez wartości w <" + std::string(tag.name) + ">");
            ++at;
            while (at < inner.size() && isSpace(inner[at]))
                ++at;
            if (at == inner.size() || (inner[at] != '"' && inner[at] != '\''))
                fail("wartość atrybutu bez cudzysłowu w <" + std::string(tag.name) + ">");
            attribute.quote = inner[at++];
            // The value runs to the next matching quote, so the other quote kind may appear inside
            // it.
            const std::size_t close = inner.find(attribute.quote, at);
            if (close == std::string_view::npos)
                fail("niezamknięta wartość atrybutu w <" + std::string(tag.name) + ">");
            attribute.rawValue = inner.substr(at, close - at);
            tag.attributes.push_back(attribute);
            at = close + 1;
        }
    }
    if (tag.name.empty())
        fail("znacznik bez nazwy");
    tag.end = i;
    pos_ = i;

    // An end tag has its start tag's depth and must close the innermost open element; in
    // <a><b/></a>, a is 1, b is 2 and </a> is 1.
    if (tag.kind == XmlTag::Kind::End) {
        if (open_.empty() || open_.back() != tag.name)
            fail("znacznik </" + std::string(tag.name) + "> nie zamyka otwartego elementu");
        tag.depth = open_.size();
        open_.pop_back();
    } else {
        tag.depth = open_.size() + 1;
        if (tag.kind == XmlTag::Kind::Start)
            open_.push_back(tag.name);
    }
    return tag;
}

void checkWellFormed(std::string_view xml, const std::string& part) {
    std::size_t offset = 0;
    XmlPullReader reader(
        [&](char* out, std::size_t size) {
            // Hands the reader at most size bytes at a time and 0 once the text is used up.
            const std::size_t count = std::min(size, xml.size() - offset);
            std::memcpy(out, xml.data() + offset, count);
            offset += count;
            return count;
        },
        part);
    // Every event is read through to End, so the reader sees the whole part.
    while (reader.next() != XmlPullReader::Event::End) {
    }
}

// Values are written with their own quote character and without re-escaping, so scanned attributes
// come out byte for byte.
std::string startTag(std::string_view name, const std::vector<XmlAttributeSpan>& attributes, bool empty) {
    std::string tag = "<" + std::string(name);
    for (const auto& attribute : attributes) {
        tag += ' ';
        tag += attribute.name;
        tag += '=';
        tag += attribute.quote;
        tag += attribute.rawValue;
        tag += attribute.quote;
    }
    tag += empty ? "/>" : ">";
    return tag;
}

std::string endTag(std::string_view name) {
    return "</" + std::string(name) + ">";
}

// Escapes &, <, > and " as entities and writes control characters other than tab and line feed as
// _xHHHH_, e.g. a carriage return becomes "_x000D_"; invalid UTF-8 throws with the byte offset.
std::string escapeCellText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8Length(text, i);
        if (length == 0)
            throw WorkbookError("tekst do zapisania w komórce nie jest poprawnym tekstem UTF-8 (bajt " +
                                std::to_string(i) + ")");
        const char ch = text[i];
        const auto code = static_cast<unsigned char>(ch);
        if (length > 1)
            out.append(text.substr(i, length));
        else if (ch == '&')
            out += "&amp;";
        else if (ch == '<')
            out += "&lt;";
        else if (ch == '>')
            out += "&gt;";
        else if (ch == '"')
            out += "&quot;";
        else if (code < 0x20 && ch != '\t' && ch != '\n')
            out += hex4(code);
        else if (ch == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_' &&
                 std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i) + 2,
                             text.begin() + static_cast<std::ptrdiff_t>(i) + 6, isHexDigit))
            out += hex4('_');
        else
            out += ch;
        i += length;
    }
    return out;
}

} // namespace sonavel
