/*
 * Tests an XML pull reader. A helper feeds a document through a callback in fixed-size pieces and
 * flattens the events into one string. One test checks that this string is the same for every
 * piece size. The other checks that malformed input throws a WorkbookError whose message names the
 * part and the fault. The reader is driven by calling next() until End and reading the name,
 * attributes, depth and text of the current event.
 */
#include "workbook/ooxml_xml_reader.h"
#include "workbook/workbook.h"

#include <algorithm>
#include <cstring>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sonavel {
namespace {

// The events of a whole document as one line, the source giving `chunk` bytes per call, so that
// every token also gets cut at every possible place.
std::string trace(const std::string& xml, std::size_t chunk) {
    std::size_t offset = 0;
    XmlPullReader reader(
        [&](char* out, std::size_t size) {
            // Each call hands out the smallest of the requested size, the chunk and the bytes
            // left. For example, 10 bytes with chunk 7 give 7, then 3, then 0 once offset reaches
            // the end.
            const std::size_t n = std::min({size, chunk, xml.size() - offset});
            std::memcpy(out, xml.data() + offset, n);
            offset += n;
            return n;
        },
        "test.xml");
    std::string result;
    for (auto event = reader.next(); event != XmlPullReader::Event::End; event = reader.next()) {
        switch (event) {
        case XmlPullReader::Event::StartElement:
            result += "<" + std::string(reader.localName());
            // Only k and g are printed, in that fixed order. prefixedAttribute matches id only
            // under a prefix, so the second case shows rId1 from r:id and leaves out the plain
            // id='no'.
            for (const char* name : {"k", "g"})
                if (const std::string* value = reader.attribute(name))
                    result += " " + std::string(name) + "=" + *value;
            if (const std::string* id = reader.prefixedAttribute("id"))
                result += " :id=" + *id;
            // Depth counts the element just opened, so the root is 1.
            result += ">" + std::to_string(reader.depth());
            break;
        case XmlPullReader::Event::EndElement:
            result += "</" + std::string(reader.localName()) + ">";
            break;
        case XmlPullReader::Event::Text:
            // Brackets make each text event visible, so a CDATA section next to text shows up as
            // its own event, and CR and CRLF show as the \n they become.
            result += "[" + reader.text() + "]";
            break;
        case XmlPullReader::Event::End:
            break;
        }
    }
    return result;
}

TEST(XmlPullReader, EventsDoNotDependOnHowTheInputIsCut) {
    const struct {
        std::string xml;
        std::string events;
    } cases[] = {
        {"<?xml version=\"1.0\"?>\n<x:a xmlns:x=\"u\" k='v&amp;w' g=\"1>2\"><!-- <c/> "
         "--><x:b/>t&lt;&#261;&#x105;"
         "<![CDATA[<raw>&amp;]]>\r\nz\rq</x:a>",
         "[\n]<a k=v&w g=1>2>1<b>2</b>[t<ąą][<raw>&amp;][\nz\nq]</a>"},
        {"\xEF\xBB\xBF<a\n k = \"x\ty\r\nz\" r:id='rId1' id='no'><b><c/></b ></a>",
         "<a k=x y z :id=rId1>1<b>2<c>3</c></b></a>"},
        {"<a>&quot;&apos;&gt;</a>", "<a>1[\"'>]</a>"},
    };
    // 1 << 20 is larger than every document here, so that run gets the whole input in one call.
    for (const auto& c : cases)
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{1} << 20})
            EXPECT_EQ(trace(c.xml, chunk), c.events) << c.xml << " in pieces of " << chunk;
}

// Builds inputs past the reader's limits, such as 300 nested <a> tags or 2000 attributes.
std::string repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

TEST(XmlPullReader, MalformedInputIsAnErrorSayingWhatIsWrong) {
    const struct {
        std::string xml;
        std::string fault;
    } cases[] = {
        {"", "brak elementu głównego"},
        {"<a><b></a>", "znacznik </a> zamyka <b>"},
        {"<a><b>tekst", "przed zamknięciem elementu <b>"},
        {"<a b=\"1", "w środku znacznika"},
        {"<a><!-- bez końca", "w środku komentarza"},
        {"<a><![CDATA[bez końca", "w środku sekcji CDATA"},
        {"<!DOCTYPE a [<!ENTITY e \"eee\">]><a>&e;</a>", "deklaracje typu dokumentu"},
        {"<a>&e;</a>", "nieznana encja &e;"},
        {"<a>&#0;</a>", "niepoprawne odwołanie do znaku"},
        {"<a>&#xD800;</a>", "niepoprawne odwołanie do znaku"},
        {"<a>R&D</a>", "znak & poza encją"},
        {"<a b=1/>", "bez cudzysłowu"},
        {"<a b/>", "atrybut bez wartości"},
        {"<a/><b/>", "drugi element główny"},
        {"x<a/>", "tekst poza elementem głównym"},
        {"</a>", "bez otwierającego"},
        {"<a><b<c/></a>", "znak < wewnątrz znacznika"},
        {repeated("<a>", 300), "zbyt głęboko zagnieżdżone elementy"},
        {"<a" + repeated(" b=''", 2000) + "/>", "zbyt wiele atrybutów w <a>"},
    };
    for (const auto& c : cases) {
        try {
            // Pieces of 3 bytes cut tokens apart, so each fault must also be caught across piece
            // boundaries.
            trace(c.xml, 3);
            ADD_FAILURE() << c.xml << " was accepted";
        } catch (const WorkbookError& e) {
            // Every message carries the part name passed to the reader, followed by the specific
            // fault.
            EXPECT_THAT(e.what(), ::testing::HasSubstr("część test.xml: niepoprawny XML (")) << c.xml;
            EXPECT_THAT(e.what(), ::testing::HasSubstr(c.fault)) << c.xml;
        }
    }
}

} // namespace
} // namespace sonavel
