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

// Two media share the name Disc 1 and only the later one holds Second, so the tests can tell
// whether the walk commits to the first match.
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

// Every test starts from an empty table and leaves one behind, documents released.
struct PathResolution : ::testing::Test {
    ScratchDirectory scratch;

    void SetUp() override { clearTable(); }
    void TearDown() override { clearTable(); }

    static void clearTable() {
        // Must come before the memset, which wipes the pointers through which the documents are
        // released.
        catalogTable.releaseAll();
        memset(&catalogTable, 0, sizeof catalogTable);
    }

    void configure(const std::vector<CatalogLine>& catalogs) {
        catalogTable.readConfiguration(scratch.writeConfig(catalogs).c_str());
    }
    // Work and Family in slots 0 and 1, as in the examples.
    void configureWorkAndFamily(const char* familyText = FamilyCatalog) {
        configure({{"Work", scratch.write(L"work.xml", WorkCatalog)},
                   {"Family", scratch.write(L"family.xml", familyText)}});
    }
    // Null until a path has loaded the slot's catalog, which is how the tests see what was loaded.
    static XmlDocument* documentOf(int slot) { return catalogTable.slots[slot].document; }
};

// Finds the child element with this tag at a zero-based position among its namesakes: index 2
// gives the third directory, whatever lies between. The count falls only on a match, since index--
// is evaluated last. A null parent gives null, so calls can be nested.
XmlNode* element(const XmlNode* parent, const char* tag, int index = 0) {
    if (!parent) return nullptr;
    for (XmlNode* child = parent->firstChild; child; child = child->next) {
        if (child->type == Element && strcmp(child->name, tag) == 0 && index-- == 0) return child;
    }
    return nullptr;
}

TEST_F(PathResolution, WorkedExamples) {
    configureWorkAndFamily();
    ASSERT_EQ(catalogTable.count, 2);
    // Reading the configuration loads no catalog.
    ASSERT_EQ(documentOf(1), nullptr);

    // The first path loads the catalog; the rows then find their nodes in it.
    XmlNode* document = resolvePath(L"\\Family");
    ASSERT_NE(documentOf(1), nullptr);
    // A path that ends at the display name gives the document's root, the parent of the catalog
    // element.
    EXPECT_EQ(document, documentOf(1)->root);
    EXPECT_EQ(documentOf(0), nullptr) << "Work was loaded too";

    XmlNode* catalog = element(document, "catalog");
    XmlNode* firstDisc = element(catalog, "media");
    ASSERT_NE(element(catalog, "media", 1), nullptr);
    XmlNode* photos = element(firstDisc, "directory");
    XmlNode* notes = element(firstDisc, "file");
    // A null here would turn rows below into ones that expect no node, and a failed lookup would
    // pass.
    ASSERT_NE(photos, nullptr);
    ASSERT_NE(notes, nullptr);

    // An empty component ends the walk with the node reached so far: a doubled separator after
    // Archive 2003 gives the catalog element, and a trailing separator changes nothing. Names are
    // compared exactly, case and blanks included. The walk does not back out of the first Disc 1
    // to find Second in the other.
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
    for (const Row& row : rows)
        EXPECT_EQ(resolvePath(row.path), row.expected) << toUtf8(row.path);
    EXPECT_EQ(documentOf(0), nullptr) << "Work was loaded by a path into another catalog";
}

TEST_F(PathResolution, PathsThatNameNoCatalogLoadNothing) {
    configureWorkAndFamily();
    // Each fails at the catalog's name: no leading separator, nothing after it, an unknown name,
    // another case, a trailing blank, or an empty first component.
    const WCHAR* paths[] = {L"\\", L"", L"Family", L"Family\\Archive 2003", L"\\Games",
                            L"\\Games\\Disc 1", L"\\family", L"\\Family ", L"\\\\Family"};
    for (const WCHAR* path : paths) EXPECT_EQ(resolvePath(path), nullptr) << toUtf8(path);
    EXPECT_EQ(resolvePath(nullptr), nullptr);
    EXPECT_EQ(documentOf(0), nullptr);
    EXPECT_EQ(documentOf(1), nullptr);
}

TEST_F(PathResolution, TheEarlierOfTwoSlotsWithOneNameWins) {
    configure({{"Same", scratch.write(L"first.xml", "<catalog name=\"First\"/>")},
               {"Same", scratch.write(L"second.xml", "<catalog name=\"Second\"/>")}});
    XmlNode* first = resolvePath(L"\\Same\\First");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parent, documentOf(0)->root);
    // The first slot with the name is final: Second is not looked for in slot 1, which is not even
    // loaded.
    EXPECT_EQ(resolvePath(L"\\Same\\Second"), nullptr);
    EXPECT_EQ(documentOf(1), nullptr);
}

TEST_F(PathResolution, ADisplayNameWithABackslashIsNeverReached) {
    configure({{"A\\B", scratch.write(L"a.xml", WorkCatalog)}});
    // The component ends at the next backslash, so the name looked up is A, which is not the
    // slot's whole name.
    EXPECT_EQ(resolvePath(L"\\A\\B"), nullptr);
    EXPECT_EQ(resolvePath(L"\\A\\B\\Work 2004"), nullptr);
    EXPECT_EQ(documentOf(0), nullptr);
}

TEST_F(PathResolution, AnEmptyFirstComponentMatchesOnlyAnEmptyDisplayName) {
    configure({{"Work", scratch.write(L"work.xml", WorkCatalog)}});
    // Unlike later empty components, the first does not end the walk but is compared as a name,
    // and no slot has an empty one yet.
    EXPECT_EQ(resolvePath(L"\\\\Work 2004"), nullptr);
    EXPECT_EQ(documentOf(0), nullptr);

    // Reading a second configuration fills the slots from 0 again, so the empty name lands in slot
    // 1.
    configure({{"Work", scratch.write(L"work.xml", WorkCatalog)},
               {"", scratch.write(L"nameless.xml", "<catalog name=\"Nameless\"/>")}});
    XmlNode* nameless = resolvePath(L"\\\\Nameless");
    ASSERT_NE(nameless, nullptr);
    ASSERT_NE(documentOf(1), nullptr);
    EXPECT_EQ(nameless->parent, documentOf(1)->root);
    EXPECT_EQ(documentOf(0), nullptr);
}

TEST_F(PathResolution, ElementsAreEnteredByTheirFirstNameOnly) {
    // The directories by index: 0 has no name, 1 has a first name without a value, 2 has two
    // names, 3 spells the attribute Name. Only 2 can be entered, and only as First; a file inside
    // 0 is not reached from the level above.
    configureWorkAndFamily(
        "<catalog name=\"Archive 2003\">"
        "<directory><file name=\"Unnamed parent\"/></directory>"
        "<directory name name=\"Valueless\"/>"
        "<directory name=\"First\" name=\"Second\"/>"
        "<directory Name=\"Upper\"/>"
        "<disc name=\"Odd\"/>"
        "<file name=\"Plain\"/>"
        "</catalog>");
    XmlNode* catalog = resolvePath(L"\\Family\\Archive 2003");
    ASSERT_NE(catalog, nullptr);
    EXPECT_EQ(resolvePath(L"\\Family\\Archive 2003\\Unnamed parent"), nullptr);
    EXPECT_EQ(resolvePath(L"\\Family\\Archive 2003\\Valueless"), nullptr);
    EXPECT_EQ(resolvePath(L"\\Family\\Archive 2003\\Upper"), nullptr);
    EXPECT_EQ(resolvePath(L"\\Family\\Archive 2003\\First"), element(catalog, "directory", 2));
    EXPECT_EQ(resolvePath(L"\\Family\\Archive 2003\\Second"), nullptr);
    // Any element can be resolved; whether it lists is the caller's decision.
    EXPECT_EQ(resolvePath(L"\\Family\\Archive 2003\\Odd"), element(catalog, "disc"));
    EXPECT_EQ(resolvePath(L"\\Family\\Archive 2003\\Plain"), element(catalog, "file"));
}

TEST_F(PathResolution, ComponentsAreMatchedAsUtf8) {
    // EF BF BD is U+FFFD in UTF-8, so the media element's name is what a lone D800 turns into.
    configure({{"Fotos \xC3\xBC", scratch.write(L"u.xml",
                                                 "<catalog name=\"M\xC3\xBCller \xF0\x9D\x84\x9E\">"
                                                 "<media name=\"\xEF\xBF\xBD\"/></catalog>")}});
    XmlNode* catalog = resolvePath(L"\\Fotos \x00FC\\M\x00FCller \xD834\xDD1E");
    ASSERT_NE(catalog, nullptr);
    EXPECT_STREQ(catalog->name, "catalog");
    EXPECT_EQ(resolvePath(L"\\Fotos \x00FC\\Muller \xD834\xDD1E"), nullptr);
    // An unpaired surrogate is converted as the platform substitutes it (U+FFFD).
    EXPECT_EQ(resolvePath(L"\\Fotos \x00FC\\M\x00FCller \xD834\xDD1E\\\xD800"), element(catalog, "media"));
}

TEST_F(PathResolution, ACatalogThatCannotBeLoadedResolvesToNothing) {
    // Nothing is written to this path, so the load fails and the slot keeps no document, for the
    // bare name and a deeper path alike.
    configure({{"Missing", toUtf8(scratch.file(L"missing.xml"))}});
    EXPECT_EQ(resolvePath(L"\\Missing"), nullptr);
    EXPECT_EQ(resolvePath(L"\\Missing\\x"), nullptr);
    EXPECT_EQ(documentOf(0), nullptr);
}

}  // namespace
