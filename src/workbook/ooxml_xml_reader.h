#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavel {

// A pull parser for the big parts of a package (worksheets, shared strings, styles), so that a
// sheet is read in pieces instead of as one string plus a document tree. It checks what the
// reading relies on: tags nest and close, entities and character references are valid, the part
// does not end inside an element; a document type declaration is refused. Names are matched on
// their local part, so "x:c" is "c". Errors are WorkbookError saying what is wrong in the part.
class XmlPullReader {
public:
    enum class Event { StartElement, EndElement, Text, End };

    // `source` fills a buffer and returns the bytes written, 0 at the end.
    using Source = std::function<std::size_t(char*, std::size_t)>;
    // `part` names the part in error messages.
    XmlPullReader(Source source, std::string part);

    Event next();

    // Of the current StartElement or EndElement; a self-closing element gives both events.
    std::string_view localName() const { return name_; }
    // An attribute of the current StartElement by local name, decoded; nullptr when absent.
    const std::string* attribute(std::string_view localName) const;
    // The attribute with this local name that carries a namespace prefix (r:id beside sheetId).
    const std::string* prefixedAttribute(std::string_view localName) const;
    // Of the current Text event: character data with entities decoded and line ends as "\n".
    // One run of text may come as several events (around CDATA sections or comments).
    const std::string& text() const { return text_; }
    // Elements open around the current position, the current start element included.
    std::size_t depth() const { return open_.size(); }

private:
    struct Attribute {
        std::string localName;
        bool prefixed = false;
        std::string value;
    };

    bool fill();
    bool ensure(std::size_t count);
    std::size_t find(std::string_view needle, std::size_t from);
    std::optional<Event> readMarkup();
    Event readStartTag();
    Event readEndTag();
    Event readText();
    void skipUntil(std::string_view terminator, const char* what);
    void decode(std::string_view raw, std::string& out, bool attribute) const;
    void appendReference(std::string_view reference, std::string& out) const;
    [[noreturn]] void fail(const std::string& what) const;

    Source source_;
    std::string part_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool exhausted_ = false;
    bool pendingEnd_ = false;
    bool sawRoot_ = false;
    bool started_ = false;
    std::string name_;
    std::vector<Attribute> attributes_;
    std::size_t attributeCount_ = 0;
    std::string text_;
    std::string raw_;
    std::vector<std::string> open_;
    std::size_t discarded_ = 0;
};

} // namespace sonavel
