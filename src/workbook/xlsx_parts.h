#pragma once

#include "workbook/dates.h"
#include "workbook/ooxml_package.h"
#include "workbook/ooxml_xml_reader.h"
#include "workbook/xlsx_values.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sonavel {

// The parts of a spreadsheet package besides the worksheets, read by the pull parser.

// Cells and strings kept in memory, counted against the file size: a few bytes of XML can stand
// for a cell that costs ten times more, and one shared string can be placed in many cells.
class OutputBudget {
public:
    explicit OutputBudget(std::size_t fileSize);
    // Throws WorkbookError naming the part once the total passes the budget.
    void charge(std::size_t bytes, const std::string& part);

private:
    std::uint64_t limit_;
    std::uint64_t used_ = 0;
};

// A pull parser over a part being inflated.
XmlPullReader pullReader(OoxmlPackage::Stream& stream, const std::string& part);

// The text of a string item (<si> or <is>): plain <t>, or the <t> of each run; phonetic runs
// (<rPh>) are a reading aid, not part of the text.
class RichTextCollector {
public:
    void start(std::string_view name) {
        if (skipping_ > 0 || name == "rPh")
            ++skipping_;
        else if (name == "t")
            inText_ = true;
    }
    void end(std::string_view name) {
        if (skipping_ > 0)
            --skipping_;
        else if (name == "t")
            inText_ = false;
    }
    void characters(const std::string& text) {
        if (inText_ && skipping_ == 0)
            text_ += text;
    }
    void reset() {
        text_.clear();
        skipping_ = 0;
        inText_ = false;
    }
    std::string result() const { return decodeOoxmlEscapes(text_); }

private:
    std::string text_;
    int skipping_ = 0;
    bool inText_ = false;
};

// The workbook part named by the package relationships (or at its usual place when a writer left
// them out); throws WorkbookError when the package holds no workbook.
std::string findWorkbookPart(OoxmlPackage& package);

struct WorkbookPart {
    DateSystem dateSystem = DateSystem::Base1900;
    // Name and relationship id of each sheet, in workbook order.
    std::vector<std::pair<std::string, std::string>> sheets;
};
WorkbookPart readWorkbookPart(OoxmlPackage& package, const std::string& part, OutputBudget& budget);

std::vector<std::string> readSharedStrings(OoxmlPackage& package, const std::string& part,
                                           OutputBudget& budget);

// Which cell formats (cellXfs, by index) show their numbers as dates.
std::vector<bool> readDateStyles(OoxmlPackage& package, const std::string& part, OutputBudget& budget);

// A name or value quoted for a message.
std::string inQuotes(std::string_view text);

} // namespace sonavel
