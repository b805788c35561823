/*
 * Pulls XML events from a part through a Source callback, keeping the unread input in a buffer
 * window between begin_ and end_. fill moves that window to the front and grows the buffer only
 * when a token does not fit, so positions inside a token, kept relative to begin_, survive a
 * refill; discarded_ counts bytes already shifted out. Start tags fill reused attribute slots and
 * push their qualified name on open_, and each end tag must match the top of that stack. The name,
 * attribute pointers and text stay valid only until the next call to next.
 */
#include "workbook/ooxml_xml_reader.h"

#include "workbook/workbook.h"
#include "workbook/xlsx_values.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace sonavel {
namespace {

// The buffer starts at 64 KiB and doubles, up to 32 MiB, only when a single token needs the room.
constexpr std::size_t initialBuffer = 64 << 10;
// No tag or run of text in a workbook part comes near this; a longer one means a broken file.
constexpr std::size_t maximumToken = 32 << 20;
// Spreadsheet parts nest a dozen levels and carry a few dozen attributes at most; the bounds keep
// a hostile part from growing the element stack or the attribute list out of proportion.
constexpr std::size_t maximumDepth = 256;
constexpr std::size_t maximumAttributes = 1024;

bool isSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

std::string_view localPart(std::string_view name) {
    const auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

} // namespace

XmlPullReader::XmlPullReader(Source source, std::string part)
    : source_(std::move(source)), part_(std::move(part)), buffer_(initialBuffer) {}

// discarded_ + begin_ is the absolute offset of the current token's first byte within the part,
// counting a skipped byte order mark.
void XmlPullReader::fail(const std::string& what) const {
    throw WorkbookError("część " + part_ + ": niepoprawny XML (" + what + ", bajt " +
                        std::to_string(discarded_ + begin_) + ")");
}

bool XmlPullReader::fill() {
    if (exhausted_)
        return false;
    // Moving the unread bytes to the front keeps offsets from begin_ unchanged, but it invalidates
    // any view into the buffer taken before the call.
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        discarded_ += begin_;
        begin_ = 0;
    }
    if (end_ == buffer_.size()) {
        if (buffer_.size() >= maximumToken)
            fail("zbyt długi znacznik lub tekst");
        buffer_.resize(buffer_.size() * 2);
    }
    const std::size_t got = source_(buffer_.data() + end_, buffer_.size() - end_);
    if (got == 0) {
        exhausted_ = true;
        return false;
    }
    end_ += got;
    return true;
}

bool XmlPullReader::ensure(std::size_t count) {
    while (end_ - begin_ < count)
        if (!fill())
            return false;
    return true;
}

std::size_t XmlPullReader::find(std::string_view needle, std::size_t from) {
    for (;;) {
        const std::string_view window(buffer_.data() + begin_, end_ - begin_);
        const auto at = window.find(needle, from);
        if (at != std::string_view::npos)
            return at;
        // The next search starts needle.size() - 1 bytes before the old end, so a match straddling
        // the refill is found and older bytes are not rescanned. A 10-byte window searched for
        // "-->" resumes at 8.
        if (window.size() >= needle.size())
            from = std::max(from, window.size() - needle.size() + 1);
        if (!fill())
            return std::string_view::npos;
    }
}

XmlPullReader::Event XmlPullReader::next() {
    // A self-closing tag already gave StartElement; its end is reported here with the same name,
    // still held in name_.
    if (pendingEnd_) {
        pendingEnd_ = false;
        open_.pop_back();
        return Event::EndElement;
    }
    if (!started_) {
        started_ = true;
        if (ensure(3) && std::memcmp(buffer_.data() + begin_, "\xEF\xBB\xBF", 3) == 0)
            begin_ += 3;
    }
    for (;;) {
        if (!ensure(1)) {
            if (!open_.empty())
                fail("część kończy się przed zamknięciem elementu <" + open_.back() + ">");
            if (!sawRoot_)
                fail("brak elementu głównego");
            return Event::End;
        }
        if (buffer_[begin_] != '<')
            return readText();
        // Comments and processing instructions yield no event, so the loop goes on to the next
        // token.
        if (const auto event = readMarkup())
            return *event;
    }
}

std::optional<XmlPullReader::Event> XmlPullReader::readMarkup() {
    if (!ensure(2))
        fail("część kończy się w środku znacznika");
    const char second = buffer_[begin_ + 1];
    if (second == '/')
        return readEndTag();
    if (second == '?') {
        skipUntil("?>", "instrukcji przetwarzania");
        return std::nullopt;
    }
    if (second != '!')
        return readStartTag();
    // Each ensure may fail on a short tail; the comparison then does not run and the token falls
    // through to the final refusal, which also covers <!DOCTYPE.
    if (ensure(4) && std::memcmp(buffer_.data() + begin_, "<!--", 4) == 0) {
        skipUntil("-->", "komentarza");
        return std::nullopt;
    }
    if (ensure(9) && std::memcmp(buffer_.data() + begin_, "<![CDATA[", 9) == 0) {
        if (open_.empty())
            fail("sekcja CDATA poza elementem głównym");
        const std::size_t close = find("]]>", 9);
        if (close == std::string_view::npos)
            fail("część kończy się w środku sekcji CDATA");
        // text_ is replaced, not appended to, which is why a run split by CDATA comes as several
        // Text events.
        text_.clear();
        // CR LF and a lone CR both become LF, so "a\r\nb\rc" reads as "a\nb\nc".
        for (std::size_t i = begin_ + 9; i < begin_ + close; ++i) {
            const char ch = buffer_[i];
            if (ch != '\r')
                text_ += ch;
            else if (i + 1 >= begin_ + close || buffer_[i + 1] != '\n')
                text_ += '\n';
        }
        begin_ += close + 3;
        return Event::Text;
    }
    fail("deklaracje typu dokumentu i encje zewnętrzne są niedozwolone");
}

void XmlPullReader::skipUntil(std::string_view terminator, const char* what) {
    const std::size_t at = find(terminator, 2);
    if (at == std::string_view::npos)
        fail(std::string("część kończy się w środku ") + what);
    begin_ += at + terminator.size();
}

XmlPullReader::Event XmlPullReader::readStartTag() {
    // Quoted attribute values may hold '>', so the end of the tag is found outside quotes.
    std::size_t i = 1;
    char quote = 0;
    for (;; ++i) {
        // The scan may need more input; i stays relative to begin_, so it still points at the same
        // byte after fill moves the buffer.
        if (begin_ + i >= end_ && !fill())
            fail("część kończy się w środku znacznika");
        const char ch = buffer_[begin_ + i];
        if (quote) {
            if (ch == quote)
                quote = 0;
        } else if (ch == '"' || ch == '\'') {
            quote = ch;
        } else if (ch == '>') {
            break;
        } else if (ch == '<') {
            fail("znak < wewnątrz znacznika");
        }
    }
    // From here on nothing refills the buffer, so views into it such as tag and qualified stay
    // valid until begin_ is advanced.
    std::string_view tag(buffer_.data() + begin_ + 1, i - 1);
    // "<a/>" gives tag "a/" and then "a"; "<a />" leaves "a ", and the attribute loop passes over
    // its trailing blank.
    const bool selfClosing = !tag.empty() && tag.back() == '/';
    if (selfClosing)
        tag.remove_suffix(1);

    std::size_t pos = 0;
    while (pos < tag.size() && !isSpace(tag[pos]))
        ++pos;
    const std::string_view qualified = tag.substr(0, pos);
    if (qualified.empty() || qualified.back() == ':')
        fail("znacznik bez nazwy");
    if (open_.empty()) {
        if (sawRoot_)
            fail("drugi element główny <" + std::string(qualified) + ">");
        sawRoot_ = true;
    }

    attributeCount_ = 0;
    for (;;) {
        while (pos < tag.size() && isSpace(tag[pos]))
            ++pos;
        if (pos == tag.size())
            break;
        const std::size_t nameStart = pos;
        while (pos < tag.size() && !isSpace(tag[pos]) && tag[pos] != '=')
            ++pos;
        const std::string_view attributeName = tag.substr(nameStart, pos - nameStart);
        while (pos < tag.size() && isSpace(tag[pos]))
            ++pos;
        // An attribute is a name, optional blanks, '=', optional blanks and a quoted value: r:id =
        // "rId1" gives local name "id", prefixed, with value "rId1".
        if (attributeName.empty() || pos == tag.size() || tag[pos] != '=')
            fail("atrybut bez wartości w <" + std::string(qualified) + ">");
        ++pos;
        while (pos < tag.size() && isSpace(tag[pos]))
            ++pos;
        if (pos == tag.size() || (tag[pos] != '"' && tag[pos] != '\''))
            fail("wartość atrybutu bez cudzysłowu w <" + std::string(qualified) + ">");
        const char delimiter = tag[pos++];
        // The value ends at the next quote of the same kind, so it may hold the other kind.
        const std::size_t close = tag.find(delimiter, pos);
        if (close == std::string_view::npos)
            fail("niezamknięta wartość atrybutu w <" + std::string(qualified) + ">");
        if (attributeCount_ == maximumAttributes)
            fail("zbyt wiele atrybutów w <" + std::string(qualified) + ">");
        if (attributeCount_ == attributes_.size())
            attributes_.emplace_back();
        Attribute& attribute = attributes_[attributeCount_++];
        const std::string_view local = localPart(attributeName);
        attribute.localName.assign(local);
        attribute.prefixed = local.size() != attributeName.size();
        // In attribute mode a tab, a line feed or a CR LF pair each become one space.
        decode(tag.substr(pos, close - pos), attribute.value, true);
        pos = close + 1;
    }
    // At most 256 elements can be open; the check comes before the push.
    if (open_.size() == maximumDepth)
        fail("zbyt głęboko zagnieżdżone elementy");
    open_.emplace_back(qualified);
    name_.assign(localPart(qualified));
    begin_ += i + 1;
    pendingEnd_ = selfClosing;
    return Event::StartElement;
}

XmlPullReader::Event XmlPullReader::readEndTag() {
    const std::size_t close = find(">", 2);
    if (close == std::string_view::npos)
        fail("część kończy się w środku znacznika");
    std::string_view qualified(buffer_.data() + begin_ + 2, close - 2);
    // Blanks before '>' are allowed, but the name must match the open one exactly, prefix
    // included, so <x:c> closes only with </x:c>.
    while (!qualified.empty() && isSpace(qualified.back()))
        qualified.remove_suffix(1);
    if (open_.empty())
        fail("znacznik zamykający </" + std::string(qualified) + "> bez otwierającego");
    if (qualified != open_.back())
        fail("znacznik </" + std::string(qualified) + "> zamyka <" + open_.back() + ">");
    name_.assign(localPart(qualified));
    open_.pop_back();
    begin_ += close + 1;
    return Event::EndElement;
}

XmlPullReader::Event XmlPullReader::readText() {
    std::size_t length = find("<", 0);
    // No '<' means the input has ended; the rest is taken as text, and the next call reports the
    // end or an unclosed element.
    if (length == std::string_view::npos)
        length = end_ - begin_;
    const std::string_view raw(buffer_.data() + begin_, length);
    // Blank text between the declaration and the root, or after the root, is allowed; anything
    // else outside the root is refused.
    if (open_.empty() && !std::all_of(raw.begin(), raw.end(), isSpace))
        fail("tekst poza elementem głównym");
    decode(raw, text_, false);
    begin_ += length;
    return Event::Text;
}

const std::string* XmlPullReader::attribute(std::string_view localName) const {
    // Only the current tag's attributes are searched, and an attribute with any prefix is skipped,
    // so "r:id" never answers for "id".
    for (std::size_t i = 0; i < attributeCount_; ++i)
        if (!attributes_[i].prefixed && attributes_[i].localName == localName)
            return &attributes_[i].value;
    return nullptr;
}

const std::string* XmlPullReader::prefixedAttribute(std::string_view localName) const {
    // The prefix itself is not checked: "r:id" and "x:id" both answer for "id".
    for (std::size_t i = 0; i < attributeCount_; ++i)
        if (attributes_[i].prefixed && attributes_[i].localName == localName)
            return &attributes_[i].value;
    return nullptr;
}

void XmlPullReader::decode(std::string_view raw, std::string& out, bool attribute) const {
    out.clear();
    std::size_t pos = 0;
    while (pos < raw.size()) {
        std::size_t stop = pos;
        // Plain runs are copied whole; the scan stops only at '&' or CR, and in attribute values
        // also at LF and tab.
        while (stop < raw.size() && raw[stop] != '&' && raw[stop] != '\r' &&
               !(attribute && (raw[stop] == '\n' || raw[stop] == '\t')))
            ++stop;
        out.append(raw.data() + pos, stop - pos);
        if (stop == raw.size())
            break;
        const char ch = raw[stop];
        if (ch == '&') {
            const std::size_t semicolon = raw.find(';', stop);
            if (semicolon == std::string_view::npos || semicolon - stop > 12)
                fail("znak & poza encją");
            appendReference(raw.substr(stop + 1, semicolon - stop - 1), out);
            pos = semicolon + 1;
        } else if (ch == '\r') {
            // Text turns CR and CR LF into "\n", while attribute values turn them into one space,
            // so "a\r\nb" is "a\nb" in text and "a b" in an attribute.
            out += attribute ? ' ' : '\n';
            pos = stop + 1;
            if (pos < raw.size() && raw[pos] == '\n')
                ++pos;
        } else {
            out += ' ';
            pos = stop + 1;
        }
    }
}

void XmlPullReader::appendReference(std::string_view reference, std::string& out) const {
    if (reference == "lt")
        out += '<';
    else if (reference == "gt")
        out += '>';
    else if (reference == "amp")
        out += '&';
    else if (reference == "quot")
        out += '"';
    else if (reference == "apos")
        out += '\'';
    else if (reference.size() > 1 && reference[0] == '#') {
        // Only a lowercase 'x' marks hex: "&#X41;" is parsed as decimal and refused, while
        // "&#x41;" and "&#65;" both give "A".
        const bool hex = reference[1] == 'x';
        const std::string_view digits = reference.substr(hex ? 2 : 1);
        std::uint32_t cp = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
        // Zero, code points above 0x10FFFF and UTF-16 surrogates have no character and are
        // refused.
        if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || cp == 0 ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            fail("niepoprawne odwołanie do znaku &" + std::string(reference) + ";");
        appendUtf8(cp, out);
    } else {
        fail("nieznana encja &" + std::string(reference) + ";");
    }
}

} // namespace sonavel
