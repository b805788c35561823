#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavel {

// The tags of a package part with their byte positions, so that the writer can replace a few
// elements and keep every other byte of the part as it was. The part is checked by the pull parser
// first; the scanner only needs to find where tags begin and end and how they nest.

struct XmlAttributeSpan {
    std::string_view name;     // qualified, as written
    std::string_view rawValue; // between the quotes, entities not decoded
    char quote = '"';
};

struct XmlTag {
    enum class Kind { Start, End, Empty };
    Kind kind = Kind::Start;
    std::string_view name; // qualified, as written ("x:c")
    std::size_t begin = 0; // offset of '<'
    std::size_t end = 0;   // offset after '>'
    // Of the element this tag opens or closes; the root element is at depth 1.
    std::size_t depth = 0;
    std::vector<XmlAttributeSpan> attributes;

    std::string_view localName() const;
    // The prefix with its colon ("x:"), or empty.
    std::string_view prefix() const;
    // An unprefixed attribute by name, decoded; nullopt when absent.
    std::optional<std::string> attribute(std::string_view name) const;
};

class XmlTagScanner {
public:
    // `part` names the part in error messages.
    XmlTagScanner(std::string_view xml, std::string part);
    // The next start, end or empty-element tag; text, comments, CDATA sections, processing
    // instructions and the declaration are stepped over. nullopt at the end of the part.
    std::optional<XmlTag> next();

private:
    [[noreturn]] void fail(const std::string& what) const;
    std::size_t skipPast(std::string_view terminator, const char* what);

    std::string_view xml_;
    std::string part_;
    std::size_t pos_ = 0;
    std::vector<std::string_view> open_;
};

// Throws WorkbookError unless `xml` is a well-formed part as the workbook reader sees it.
void checkWellFormed(std::string_view xml, const std::string& part);

// A start tag (or an empty-element tag when `empty`) with these attributes in this order.
std::string startTag(std::string_view name, const std::vector<XmlAttributeSpan>& attributes,
                     bool empty = false);
std::string endTag(std::string_view name);

// Text escaped for element content or a double-quoted attribute value. Characters that XML cannot
// carry (control characters, a carriage return that a parser would turn into a line feed) and
// text that would read as such an escape are written as OOXML _xHHHH_ escapes.
// Throws WorkbookError when `text` is not UTF-8.
std::string escapeCellText(std::string_view text);

} // namespace sonavel
