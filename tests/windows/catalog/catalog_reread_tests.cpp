// Reading the table again while catalogs are loaded: every name browses the
// catalog of the file its line names, documents no line names any more stay
// alive for listings that still point into them, and releasing the table
// destroys every document once.
#include <gtest/gtest.h>

#include <string.h>

#include "catalog/catalog_table.h"
#include "catalog/path_resolution.h"
#include "plugin_host.h"
#include "unix_program.h"
#include "xml/xml_document.h"

namespace {

DWORD heapCount() { return GetProcessHeaps(0, nullptr); }

struct CatalogReread : ::testing::Test {
    ScratchDirectory scratch;
    CatalogTable table;
    std::string alpha, beta, gamma;

    void SetUp() override {
        memset(&table, 0, sizeof table);
        alpha = scratch.write(L"alpha.xml", "<catalog name=\"Alpha\"><media name=\"Disc A\"/></catalog>");
        beta = scratch.write(L"beta.xml", "<catalog name=\"Beta\"><media name=\"Disc B\"/></catalog>");
        gamma = scratch.write(L"gamma.xml", "<catalog name=\"Gamma\"><media name=\"Disc C\"/></catalog>");
    }
    void TearDown() override { table.releaseAll(); }

    void configure(const std::vector<CatalogLine>& catalogs) {
        ASSERT_TRUE(table.readConfiguration(scratch.writeConfig(catalogs).c_str()));
    }
    // The name of the catalog that "\<name>" browses, by the catalog element found under it.
    std::string browsed(const wchar_t* name) {
        for (const char* catalog : {"Alpha", "Beta", "Gamma"}) {
            std::wstring path = std::wstring(L"\\") + name + L"\\" + std::wstring(catalog, catalog + strlen(catalog));
            if (resolvePath(table, path.c_str())) return catalog;
        }
        return "<none>";
    }
};

// Two files whose paths differ only in case are two files where the file
// system tells case (as under Wine and on Linux): each keeps its own slot.
TEST_F(CatalogReread, PathsThatDifferOnlyInCaseAreTwoFiles) {
    const std::wstring upper = scratch.file(L"Alpha.xml");
    if (!runUnixCommand(scratch.path, L"cp beta.xml Alpha.xml"))
        GTEST_SKIP() << "no second file that differs only in case can be made here";
    ASSERT_EQ(readFileBytes(scratch.file(L"beta.xml")), readFileBytes(upper)) << "the file system ignores case";
    configure({{"Lower", alpha}, {"Upper", toUtf8(upper)}});
    EXPECT_EQ("Alpha", browsed(L"Lower"));
    EXPECT_EQ("Beta", browsed(L"Upper"));
    DWORD heaps = heapCount();
    configure({{"Upper", toUtf8(upper)}, {"Lower", alpha}});
    EXPECT_EQ("Alpha", browsed(L"Lower"));
    EXPECT_EQ("Beta", browsed(L"Upper"));
    EXPECT_NE(table.slots[0].document, table.slots[1].document);
    EXPECT_EQ(heaps, heapCount()) << "a catalog was loaded again";
    DeleteFileW(upper.c_str());
}

TEST_F(CatalogReread, SwappedLinesBrowseTheirOwnCatalogs) {
    configure({{"First", alpha}, {"Second", beta}});
    EXPECT_EQ("Alpha", browsed(L"First"));  // loads only the first
    XmlDocument* loaded = table.slots[0].document;
    ASSERT_NE(nullptr, loaded);
    DWORD heaps = heapCount();

    configure({{"First", beta}, {"Second", alpha}});
    EXPECT_EQ(nullptr, table.slots[0].document) << "the first slot kept the document of another file";
    EXPECT_EQ(loaded, table.slots[1].document) << "the document loaded from alpha.xml did not follow its file";
    EXPECT_EQ("Beta", browsed(L"First"));
    EXPECT_EQ("Alpha", browsed(L"Second"));
    EXPECT_EQ(heaps + 1, heapCount()) << "only beta.xml is loaded anew";

    // And back again: both are loaded, neither loads a second time.
    configure({{"First", alpha}, {"Second", beta}});
    EXPECT_EQ("Alpha", browsed(L"First"));
    EXPECT_EQ("Beta", browsed(L"Second"));
    EXPECT_EQ(heaps + 1, heapCount());
}

TEST_F(CatalogReread, ARemovedCatalogStaysForNodesStillHeld) {
    configure({{"First", alpha}, {"Second", beta}});
    XmlNode* disc = resolvePath(table, L"\\First\\Alpha\\Disc A");
    ASSERT_NE(nullptr, disc);
    DWORD heaps = heapCount();

    configure({{"Second", beta}});
    EXPECT_EQ(1, table.count);
    EXPECT_EQ(heaps, heapCount()) << "the removed catalog's document was destroyed";
    // What a listing of the host still points to reads as before.
    EXPECT_EQ(Element, disc->type);
    EXPECT_STREQ("media", disc->name);
    EXPECT_EQ("<none>", browsed(L"First"));
    EXPECT_EQ("Beta", browsed(L"Second"));  // loads beta.xml

    // Named again, the file gets the same document back.
    configure({{"Again", alpha}});
    EXPECT_EQ(disc, resolvePath(table, L"\\Again\\Alpha\\Disc A"));
    EXPECT_EQ(heaps + 1, heapCount());
}

TEST_F(CatalogReread, ReleaseDestroysEveryDocumentOnce) {
    DWORD heaps = heapCount();
    configure({{"A", alpha}, {"B", beta}, {"Twice", alpha}});
    EXPECT_EQ("Alpha", browsed(L"A"));
    EXPECT_EQ("Beta", browsed(L"B"));
    EXPECT_EQ("Alpha", browsed(L"Twice"));  // a slot of its own loads its own
    EXPECT_EQ(heaps + 3, heapCount());
    // Many re-reads, some documents lent to slots, some to none, one new.
    for (int round = 0; round < 20; ++round) {
        configure({{"B", beta}});
        configure({{"A", alpha}, {"C", gamma}, {"B", beta}});
    }
    EXPECT_EQ("Gamma", browsed(L"C"));
    EXPECT_EQ(heaps + 4, heapCount());
    table.releaseAll();
    EXPECT_EQ(heaps, heapCount());
    for (const CatalogEntry& entry : table.slots) EXPECT_EQ(nullptr, entry.document);
    EXPECT_EQ(0, table.keptCount);
    // Released twice: nothing more to destroy.
    table.releaseAll();
    EXPECT_EQ(heaps, heapCount());
}

TEST_F(CatalogReread, AnUnchangedLineKeepsItsDocumentWithoutTheFile) {
    configure({{"A", alpha}});
    EXPECT_EQ("Alpha", browsed(L"A"));
    ASSERT_TRUE(DeleteFileW(scratch.file(L"alpha.xml").c_str()));
    configure({{"A", alpha}});
    EXPECT_EQ("Alpha", browsed(L"A")) << "loaded again from a file that is gone";
}

}  // namespace
