// Path resolution over the real catalog table and real loading: configured
// catalogs in scratch files, resolved by host paths.
#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

#include "catalog/catalog_table.h"
#include "catalog/path_resolution.h"
#include "plugin_host.h"
#include "xml/xml_document.h"

namespace {

const char FamilyCatalog[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<catalog name=\"Archive 2003\">\n"
    "  <media name=\"Disc 1\">\n"
    "    <directory name=\"Photos\"><file name=\"a.jpg\"/></directory>\n"
    "    <file name=\"Notes.txt\" size=\"1 Kb\"/>\n"
    "  </media>\n"
    "  <media name=\"Disc 1\"><directory name=\"Second\"/></media>\n"
    "</catalog>\n";

const char WorkCatalog[] = "<catalog name=\"Work 2004\"><media name=\"Disc 1\"/></catalog>";

// Every test resolves against a table of its own, which starts empty; its
// documents are released at the end.
struct PathResolution : ::testing::Test {
    ScratchDirectory scratch;
    CatalogTable table;

    void SetUp() override { memset(&table, 0, sizeof table); }
    void TearDown() override { table.releaseAll(); }

    void configure(const std::vector<CatalogLine>& catalogs) {
        table.readConfiguration(scratch.writeConfig(catalogs).c_str());
    }
    XmlNode* resolve(const WCHAR* path) { return resolvePath(table, path); }
    // Work and Family in slots 0 and 1, as in the examples.
    void configureWorkAndFamily(const char* familyText = FamilyCatalog) {
        configure({{"Work", scratch.write(L"work.xml", WorkCatalog)},
                   {"Family", scratch.write(L"family.xml", familyText)}});
    }
    XmlDocument* documentOf(int slot) const { return table.slots[slot].document; }
};

XmlNode* element(const XmlNode* parent, const char* tag, int index = 0) {
    if (!parent) return nullptr;
    for (XmlNode* child = parent->firstChild; child; child = child->next) {
        if (child->type == Element && strcmp(child->name, tag) == 0 && index-- == 0) return child;
    }
    return nullptr;
}

TEST_F(PathResolution, WorkedExamples) {
    configureWorkAndFamily();
    ASSERT_EQ(table.count, 2);
    ASSERT_EQ(documentOf(1), nullptr);

    // The first path loads the catalog; the rows then find their nodes in it.
    XmlNode* document = resolve(L"\\Family");
    ASSERT_NE(documentOf(1), nullptr);
    EXPECT_EQ(document, documentOf(1)->root);
    EXPECT_EQ(documentOf(0), nullptr) << "Work was loaded too";

    XmlNode* catalog = element(document, "catalog");
    XmlNode* firstDisc = element(catalog, "media");
    ASSERT_NE(element(catalog, "media", 1), nullptr);
    XmlNode* photos = element(firstDisc, "directory");
    XmlNode* notes = element(firstDisc, "file");
    ASSERT_NE(photos, nullptr);
    ASSERT_NE(notes, nullptr);

    struct Row {
        const WCHAR* path;
        XmlNode* expected;
    } rows[] = {
        {L"\\Family", document},
        {L"\\Family\\", document},
        {L"\\Family\\Archive 2003\\Disc 1", firstDisc},
        {L"\\Family\\Archive 2003\\Disc 1\\Photos\\", photos},
        {L"\\Family\\Archive 2003\\Disc 1\\Notes.txt", notes},
        {L"\\Family\\Archive 2003\\\\Disc 1", catalog},
        {L"\\family\\Archive 2003", nullptr},
        {L"\\Family\\archive 2003", nullptr},
        {L"\\Games\\Disc 1", nullptr},
        {L"Family\\Archive 2003", nullptr},
        // Beyond the examples.
        {L"\\Family\\Archive 2003\\Disc 1\\Second", nullptr},  // only in the second Disc 1
        {L"\\Family\\Archive 2003 ", nullptr},                 // a trailing blank counts
        {L"\\Family\\Archive 2003\\Disc 1\\Photos\\a.jpg\\", element(photos, "file")},
        {L"\\Family\\Archive 2003\\Disc 1\\Notes.txt\\deeper", nullptr},
        {L"\\Family\\\\Archive 2003", document},
        {L"\\Family\\Archive 2003\\Disc 1\\\\", firstDisc},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(toUtf8(row.path));
        EXPECT_EQ(resolve(row.path), row.expected);
    }
    EXPECT_EQ(documentOf(0), nullptr) << "Work was loaded by a path into another catalog";
}

TEST_F(PathResolution, PathsThatNameNoCatalogLoadNothing) {
    configureWorkAndFamily();
    const WCHAR* paths[] = {L"\\", L"", L"Family", L"Family\\Archive 2003", L"\\Games",
                            L"\\Games\\Disc 1", L"\\family", L"\\Family ", L"\\\\Family"};
    for (const WCHAR* path : paths) {
        SCOPED_TRACE(toUtf8(path));
        EXPECT_EQ(resolve(path), nullptr);
    }
    EXPECT_EQ(resolve(nullptr), nullptr);
    EXPECT_EQ(documentOf(0), nullptr);
    EXPECT_EQ(documentOf(1), nullptr);
}

TEST_F(PathResolution, TheEarlierOfTwoSlotsWithOneNameWins) {
    configure({{"Same", scratch.write(L"first.xml", "<catalog name=\"First\"/>")},
               {"Same", scratch.write(L"second.xml", "<catalog name=\"Second\"/>")}});
    XmlNode* first = resolve(L"\\Same\\First");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parent, documentOf(0)->root);
    EXPECT_EQ(resolve(L"\\Same\\Second"), nullptr);
    EXPECT_EQ(documentOf(1), nullptr);
}

TEST_F(PathResolution, ADisplayNameWithABackslashIsNeverReached) {
    configure({{"A\\B", scratch.write(L"a.xml", WorkCatalog)}});
    EXPECT_EQ(resolve(L"\\A\\B"), nullptr);
    EXPECT_EQ(resolve(L"\\A\\B\\Work 2004"), nullptr);
    EXPECT_EQ(documentOf(0), nullptr);
}

TEST_F(PathResolution, AnEmptyFirstComponentMatchesOnlyAnEmptyDisplayName) {
    configure({{"Work", scratch.write(L"work.xml", WorkCatalog)}});
    EXPECT_EQ(resolve(L"\\\\Work 2004"), nullptr);
    EXPECT_EQ(documentOf(0), nullptr);

    configure({{"Work", scratch.write(L"work.xml", WorkCatalog)},
               {"", scratch.write(L"nameless.xml", "<catalog name=\"Nameless\"/>")}});
    XmlNode* nameless = resolve(L"\\\\Nameless");
    ASSERT_NE(nameless, nullptr);
    ASSERT_NE(documentOf(1), nullptr);
    EXPECT_EQ(nameless->parent, documentOf(1)->root);
    EXPECT_EQ(documentOf(0), nullptr);
}

TEST_F(PathResolution, ElementsAreEnteredByTheirFirstNameOnly) {
    configureWorkAndFamily(
        "<catalog name=\"Archive 2003\">"
        "<directory><file name=\"Unnamed parent\"/></directory>"
        "<directory name name=\"Valueless\"/>"
        "<directory name=\"First\" name=\"Second\"/>"
        "<directory Name=\"Upper\"/>"
        "<disc name=\"Odd\"/>"
        "<file name=\"Plain\"/>"
        "</catalog>");
    XmlNode* catalog = resolve(L"\\Family\\Archive 2003");
    ASSERT_NE(catalog, nullptr);
    EXPECT_EQ(resolve(L"\\Family\\Archive 2003\\Unnamed parent"), nullptr);
    EXPECT_EQ(resolve(L"\\Family\\Archive 2003\\Valueless"), nullptr);
    EXPECT_EQ(resolve(L"\\Family\\Archive 2003\\Upper"), nullptr);
    EXPECT_EQ(resolve(L"\\Family\\Archive 2003\\First"), element(catalog, "directory", 2));
    EXPECT_EQ(resolve(L"\\Family\\Archive 2003\\Second"), nullptr);
    // Any element can be resolved; whether it lists is the caller's decision.
    EXPECT_EQ(resolve(L"\\Family\\Archive 2003\\Odd"), element(catalog, "disc"));
    EXPECT_EQ(resolve(L"\\Family\\Archive 2003\\Plain"), element(catalog, "file"));
}

TEST_F(PathResolution, ComponentsAreMatchedAsUtf8) {
    configure({{"Fotos \xC3\xBC", scratch.write(L"u.xml",
                                                 "<catalog name=\"M\xC3\xBCller \xF0\x9D\x84\x9E\">"
                                                 "<media name=\"\xEF\xBF\xBD\"/></catalog>")}});
    XmlNode* catalog = resolve(L"\\Fotos \x00FC\\M\x00FCller \xD834\xDD1E");
    ASSERT_NE(catalog, nullptr);
    EXPECT_STREQ(catalog->name, "catalog");
    EXPECT_EQ(resolve(L"\\Fotos \x00FC\\Muller \xD834\xDD1E"), nullptr);
    // An unpaired surrogate is converted as the platform substitutes it (U+FFFD).
    EXPECT_EQ(resolve(L"\\Fotos \x00FC\\M\x00FCller \xD834\xDD1E\\\xD800"), element(catalog, "media"));
}

// Display names go through the platform's linguistic comparison, as element
// names do. It reads the UTF-8 bytes as ANSI text; checked under Wine in code
// page 1252: a lone byte 0xAD (the soft hyphen there) would be ignored, so a
// name written with one would be reached by a path without it, but such a
// name is no UTF-8 and its line no catalog: no path reaches it. The UTF-8
// form of U+00AD (C2 AD) is not ignored, since C2 reads as a letter (U+00C2),
// which counts.
TEST_F(PathResolution, DisplayNamesIgnoreWhatTheComparisonIgnores) {
    configure({{"Fo\xADtos", scratch.write(L"work.xml", WorkCatalog)},
               {"Bi\xC2\xADlder", scratch.write(L"family.xml", FamilyCatalog)}});
    EXPECT_EQ(resolve(L"\\Fotos\\Work 2004"), nullptr);
    EXPECT_EQ(resolve(L"\\Fotos"), nullptr);
    EXPECT_EQ(resolve(L"\\Fo\xFFFDtos"), nullptr);
    EXPECT_EQ(documentOf(0), nullptr);
    EXPECT_EQ(resolve(L"\\Bilder"), nullptr);
    EXPECT_EQ(documentOf(1), nullptr);
    XmlNode* pictures = resolve(L"\\Bi\x00ADlder");
    ASSERT_NE(documentOf(1), nullptr);
    EXPECT_EQ(pictures, documentOf(1)->root);
}

// Two tables with one display name: each path resolves in the table it is given.
TEST_F(PathResolution, APathResolvesInTheTableItIsGiven) {
    configure({{"Same", scratch.write(L"first.xml", "<catalog name=\"First\"/>")}});
    CatalogTable other;
    memset(&other, 0, sizeof other);
    other.readConfiguration(
        scratch.writeConfig(std::vector<CatalogLine>{{"Same", scratch.write(L"second.xml", "<catalog name=\"Second\"/>")}},
                            L"other.ini")
            .c_str());
    EXPECT_EQ(resolvePath(other, L"\\Same\\First"), nullptr);
    XmlNode* second = resolvePath(other, L"\\Same\\Second");
    ASSERT_NE(other.slots[0].document, nullptr);
    EXPECT_EQ(second, element(other.slots[0].document->root, "catalog"));
    EXPECT_EQ(documentOf(0), nullptr);
    EXPECT_NE(resolve(L"\\Same\\First"), nullptr);
    other.releaseAll();
}

TEST_F(PathResolution, ACatalogThatCannotBeLoadedResolvesToNothing) {
    configure({{"Missing", toUtf8(scratch.file(L"missing.xml"))}});
    EXPECT_EQ(resolve(L"\\Missing"), nullptr);
    EXPECT_EQ(resolve(L"\\Missing\\x"), nullptr);
    EXPECT_EQ(documentOf(0), nullptr);
}

}  // namespace
