/*
 * Checks how relationship targets resolve to part names within the package and how relationship
 * types are matched by the final word of their URI.
 */
#include "workbook/ooxml_relationships.h"
#include "workbook/workbook.h"

#include <gtest/gtest.h>

namespace sonavel {
namespace {

TEST(OoxmlRelationships, TargetsResolveToPartNames) {
    // An empty source means the package root, and a leading slash makes a target absolute. "./",
    // doubled slashes and "." segments vanish, and backslashes count as slashes. "%20" is decoded,
    // and ".." climbs from the source part's folder.
    const struct {
        std::string source, target, part;
    } cases[] = {
        {"", "xl/workbook.xml", "xl/workbook.xml"},
        {"", "/xl/workbook.xml", "xl/workbook.xml"},
        {"", "./xl/workbook.xml", "xl/workbook.xml"},
        {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "/xl/worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "../xl/styles.xml", "xl/styles.xml"},
        {"xl/workbook.xml", "worksheets//./sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "worksheets\\sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "arkusz%20pierwszy.xml", "xl/arkusz pierwszy.xml"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveTarget(c.source, c.target), c.part) << c.source << " -> " << c.target;
    // Climbing above the package root is an error rather than being clamped to the root.
    EXPECT_THROW(resolveTarget("xl/workbook.xml", "../../poza.xml"), WorkbookError);
}

TEST(OoxmlRelationships, TypesMatchOnTheirLastWordInBothSchemas) {
    // Worksheet types in both the transitional and the strict namespace match. A longer last word
    // such as xlMacrosheet or chartworksheet does not match by its tail, and a bare word without
    // any slash matches nothing.
    EXPECT_TRUE(relationshipIs(
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet", "worksheet"));
    EXPECT_TRUE(
        relationshipIs("http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet", "worksheet"));
    EXPECT_FALSE(
        relationshipIs("http://schemas.microsoft.com/office/2006/relationships/xlMacrosheet", "sheet"));
    EXPECT_FALSE(relationshipIs("http://example.com/relationships/chartworksheet", "worksheet"));
    EXPECT_FALSE(relationshipIs("worksheet", "worksheet"));
}

} // namespace
} // namespace sonavel
