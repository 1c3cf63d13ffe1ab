// Browsing inside catalogs through the DLL, as a host does: paths, listings,
// records and the error codes at their ends.
#include <gtest/gtest.h>
#include <string.h>

#include "plugin_host.h"

// Writes catalogs and a configuration into a scratch directory, starts the loaded plugin on them
// and compares its listings with what the XML holds. The Browse fixture configures Work, Family
// and Missing; the last test configures a catalog of its own. Some tests step a listing by hand
// with findFirst, FsFindNextW and FsFindClose, others let listAll gather the records and the error
// codes. Records and the host error are poisoned before a checked call, so a value left alone can
// be told from one that was written.
static const char FamilyCatalog[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE catalog>\n"
    "<catalog name=\"Archive 2003\" time=\"2004-01-05 19:20:00\">\n"
    "  <media name=\"Disc 1\" size=\"4.7 Gb\">\n"
    "    <directory name=\"Photos\" time=\"2003-07-14 18:30:00\">\n"
    "      <file name=\"IMG_0001.JPG\" size=\"2,4 Mb\" time=\"2003-07-14 18:30:00\"/>\n"
    "    </directory>\n"
    "    <file name=\"Notes.txt\" size=\"3 Kb\"/>\n"
    "    <directory name=\"Empty\"> some text <!-- a comment --> </directory>\n"
    "    <directory name=\"Mixed\">\n"
    "      <unknown name=\"odd first\"/>\n"
    "      <file name=\"one\"/>\n"
    "      text <!-- comment --> <![CDATA[cdata]]> <?pi x=\"1\"?>\n"
    "      <Directory name=\"other case\"/>\n"
    "      <FILE name=\"other case too\"/>\n"
    "      <file name=\"two\"/>\n"
    "    </directory>\n"
    "  </media>\n"
    "  <media name=\"Disc 1\"><file name=\"second medium\"/></media>\n"
    "</catalog>\n";

static WIN32_FIND_DATAW zeroRecord() {
    WIN32_FIND_DATAW record;
    memset(&record, 0, sizeof record);
    return record;
}

struct Browse : testing::Test {
    Plugin plugin;
    ScratchDirectory scratch;
    void SetUp() override {
        ASSERT_TRUE(plugin.load());
        std::string work = scratch.write(L"work.xml", "<catalog name=\"Work\"/>");
        std::string family = scratch.write(L"family.xml", FamilyCatalog);
        // Missing names a file that is never written, which gives the tests a configured catalog
        // that cannot be opened. Work comes first because a test expects it right after "Find in
        // catalogs" in the root listing.
        plugin.start(scratch.writeConfig(std::vector<CatalogLine>{
            {"Work", work}, {"Family", family}, {"Missing", toUtf8(scratch.file(L"missing.xml"))}}));
    }

    // Drops the error codes: an empty result can mean a path that did not open as well as a
    // listing without entries.
    std::vector<std::wstring> names(const std::wstring& path) {
        Listing listing = listAll(plugin, path);
        std::vector<std::wstring> result;
        for (const WIN32_FIND_DATAW& record : listing.records) result.push_back(nameOf(record));
        return result;
    }
};

// Names match exactly, case and trailing blank included, while one closing backslash changes
// nothing. A doubled backslash ends the path where it stands, so the row with one before Disc 1
// lists the two media of Archive 2003 and not the contents of Disc 1. Of two siblings with the
// same name the first is entered: "second medium" does not appear under Disc 1.
TEST_F(Browse, PathsResolveAsTheWorkedExamplesSay) {
    typedef std::vector<std::wstring> Names;
    struct Row {
        const wchar_t* path;
        Names names;  // empty: -1 without an error code
    } rows[] = {
        {L"\\Family", {L"Archive 2003"}},
        {L"\\Family\\", {L"Archive 2003"}},
        {L"\\Family\\Archive 2003", {L"Disc 1", L"Disc 1"}},
        {L"\\Family\\Archive 2003\\Disc 1", {L"Photos", L"Notes.txt", L"Empty", L"Mixed"}},
        {L"\\Family\\Archive 2003\\Disc 1\\Photos\\", {L"IMG_0001.JPG"}},
        {L"\\Family\\Archive 2003\\Disc 1\\Notes.txt", {}},
        {L"\\Family\\Archive 2003\\\\Disc 1", {L"Disc 1", L"Disc 1"}},
        {L"\\family\\Archive 2003", {}},
        {L"\\Family\\archive 2003", {}},
        {L"\\Family\\Archive 2003 ", {}},
        {L"\\Games\\Disc 1", {}},
        {L"Family\\Archive 2003", {}},
        {L"", {}},
        {L"\\\\Family", {}},
        // A catalog that does not open says so in its one entry, below which nothing lies.
        {L"\\Missing", {L"This catalog does not open"}},
        {L"\\Missing\\This catalog does not open", {}},
        {L"\\Family\\Archive 2003\\Disc 1\\Mixed\\odd first", {}},
        {L"\\Family\\Archive 2003\\Disc 1\\Mixed\\other case", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(toUtf8(row.path));
        Listing listing = listAll(plugin, row.path);
        std::vector<std::wstring> got;
        for (const WIN32_FIND_DATAW& record : listing.records) got.push_back(nameOf(record));
        EXPECT_EQ(got, row.names);
        // A row without names must fail to open. The directory Empty cannot be a row, as its first
        // call reports ERROR_NO_MORE_FILES and not the untouched error value.
        EXPECT_EQ(listing.opened, !row.names.empty());
        if (!listing.opened) EXPECT_HOST_ERROR(listing.firstError, 0xdeadbeefu);
        else EXPECT_HOST_ERROR(listing.endError, ERROR_NO_MORE_FILES);
    }
}

// Two failures are told apart: a path that leads to no listing leaves the host error as it was,
// and an element with nothing to list sets ERROR_NO_MORE_FILES. Empty holds just text and a
// comment; the catalog in Work has no children.
TEST_F(Browse, FailingFirstCallsLeaveTheRecordAllZero) {
    struct Row {
        const wchar_t* path;
        DWORD error;
    } rows[] = {
        {L"\\Family\\Archive 2003\\Disc 1\\Notes.txt", 0xdeadbeef},
        {L"\\Nothing", 0xdeadbeef},
        {L"\\Missing\\This catalog does not open", 0xdeadbeef},
        {L"relative", 0xdeadbeef},
        {L"\\Family\\Archive 2003\\Disc 1\\Empty", ERROR_NO_MORE_FILES},
        {L"\\Work\\Work", ERROR_NO_MORE_FILES},
    };
    WIN32_FIND_DATAW zero = zeroRecord();
    for (const Row& row : rows) {
        SCOPED_TRACE(toUtf8(row.path));
        WIN32_FIND_DATAW record = poisonedRecordW(0xff);
        poisonHostError();
        EXPECT_EQ(plugin.findFirst(row.path, &record), INVALID_HANDLE_VALUE);
        EXPECT_HOST_ERROR(hostError(), row.error);
        EXPECT_EQ(memcmp(&record, &zero, sizeof record), 0);
    }
}

// Element names are case-sensitive, so Directory and FILE are passed over like unknown. The
// unknown element stands first to make findFirst skip too; the rest lies between the files, where
// FsFindNextW has to skip it.
TEST_F(Browse, OnlyTheFourElementsAreListedWhateverStandsBetweenThem) {
    EXPECT_EQ(names(L"\\Family\\Archive 2003\\Disc 1\\Mixed"), (std::vector<std::wstring>{L"one", L"two"}));
}

TEST_F(Browse, RecordsCarryKindSizeAndTimeAndLeaveTheCallersOtherFields) {
    WIN32_FIND_DATAW record = poisonedRecordW();
    HANDLE handle = plugin.findFirst(L"\\Family\\Archive 2003\\Disc 1", &record);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    // First entry: zeroed record, then the directory "Photos".
    EXPECT_EQ(record.dwFileAttributes, (DWORD)FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(sizeOf(record), 0u);
    SYSTEMTIME utc;
    ASSERT_TRUE(utcFieldsOf(record.ftLastWriteTime, &utc));
    EXPECT_EQ(utc.wHour, 17);  // 18:30 local, one hour ahead of UTC
    EXPECT_EQ(record.ftCreationTime.dwLowDateTime, 0u);
    EXPECT_EQ(record.dwReserved0, 0u);

    // A second copy of the poison serves as the reference for the fields FsFindNextW must not
    // write.
    WIN32_FIND_DATAW poisoned = poisonedRecordW(0x5A);
    record = poisoned;
    poisonHostError();
    ASSERT_TRUE(plugin.FsFindNextW(handle, &record));
    EXPECT_HOST_ERROR(hostError(), 0xdeadbeefu);
    EXPECT_EQ(nameOf(record), L"Notes.txt");
    EXPECT_EQ(record.dwFileAttributes, 0u);
    // "3 Kb" is read as 3 * 1024 = 3072 bytes.
    EXPECT_EQ(sizeOf(record), 3072u);
    // Notes.txt has no time attribute, so the field gets NoTime and keeps neither the poison nor
    // the time of Photos.
    EXPECT_TRUE(sameTime(record.ftLastWriteTime, NoTime));
    EXPECT_EQ(record.cAlternateFileName[0], 0);
    // 16 bytes cover two neighbouring FILETIMEs of 8 bytes, creation and last access; the write
    // time behind them is left out because the call sets it.
    EXPECT_EQ(memcmp(&record.ftCreationTime, &poisoned.ftCreationTime, 16), 0);
    EXPECT_EQ(record.dwReserved0, poisoned.dwReserved0);
    EXPECT_EQ(record.dwReserved1, poisoned.dwReserved1);
    plugin.FsFindClose(handle);

    // A media element's size is not read.
    Listing media = listAll(plugin, L"\\Family\\Archive 2003");
    ASSERT_EQ(media.records.size(), 2u);
    EXPECT_EQ(media.records[0].dwFileAttributes, (DWORD)FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(sizeOf(media.records[0]), 0u);
}

// Once a node listing has reported its end it stays at its end: it never turns
// into a listing of the configured catalogs.
TEST_F(Browse, AnEndedNodeListingKeepsReportingItsEnd) {
    WIN32_FIND_DATAW record;
    // Photos holds one file, which findFirst already returns, so the very first FsFindNextW below
    // meets the end.
    HANDLE handle = plugin.findFirst(L"\\Family\\Archive 2003\\Disc 1\\Photos", &record);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    for (int call = 0; call < 5; ++call) {
        SCOPED_TRACE("call " + std::to_string(call));
        WIN32_FIND_DATAW untouched = poisonedRecordW(0x3C);
        record = untouched;
        // Poisoned anew in each round, or the code left by the round before could pass for a new
        // report.
        poisonHostError();
        EXPECT_FALSE(plugin.FsFindNextW(handle, &record));
        EXPECT_HOST_ERROR(hostError(), (DWORD)ERROR_NO_MORE_FILES);
        EXPECT_EQ(memcmp(&record, &untouched, sizeof record), 0);
    }
    plugin.FsFindClose(handle);
}

TEST_F(Browse, SecondPathIntoALoadedCatalogDoesNotOpenTheFile) {
    // This listing loads the catalog and must come before the hold. With the file then held
    // exclusively, a second attempt to open it would fail, so the names below have to come from
    // what is already loaded.
    EXPECT_EQ(names(L"\\Family").size(), 1u);
    if (!ExclusiveHold::possible()) GTEST_SKIP() << "files here have no share modes";
    ExclusiveHold exclusive(scratch.file(L"family.xml"));
    ASSERT_TRUE(exclusive.held());
    EXPECT_EQ(names(L"\\Family\\Archive 2003\\Disc 1\\Photos"), std::vector<std::wstring>{L"IMG_0001.JPG"});
}

// Each handle keeps its own position: steps on one listing do not move the other, and closing the
// root listing leaves the family one able to go on from Notes.txt to Empty.
TEST_F(Browse, ListingsOfDifferentCatalogsInterleave) {
    WIN32_FIND_DATAW a, b;
    HANDLE family = plugin.findFirst(L"\\Family\\Archive 2003\\Disc 1", &a);
    HANDLE root = plugin.findFirst(L"\\", &b);
    ASSERT_NE(family, INVALID_HANDLE_VALUE);
    ASSERT_NE(root, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(plugin.FsFindNextW(root, &b));
    EXPECT_EQ(nameOf(b), L"Find in catalogs");
    ASSERT_TRUE(plugin.FsFindNextW(root, &b));
    ASSERT_TRUE(plugin.FsFindNextW(family, &a));
    EXPECT_EQ(nameOf(a), L"Notes.txt");
    EXPECT_EQ(nameOf(b), L"Work");
    plugin.FsFindClose(root);
    ASSERT_TRUE(plugin.FsFindNextW(family, &a));
    EXPECT_EQ(nameOf(a), L"Empty");
    plugin.FsFindClose(family);
}

TEST(BrowseNames, UnicodeLongAndManyNames) {
    Plugin plugin;
    ScratchDirectory scratch;
    ASSERT_TRUE(plugin.load());
    std::string body = "<catalog name=\"C\"><directory name=\"many\">";
    const int Many = 5000;
    for (int i = 0; i < Many; ++i) body += "<file name=\"f" + std::to_string(i) + "\" size=\"1 Kb\"/>";
    body += "</directory><directory name=\"names\">";
    // 254 bytes: 127 characters of two bytes; 64 characters beyond the BMP.
    std::string longName, nonBmp;
    for (int i = 0; i < 127; ++i) longName += "\xc3\xa9";
    // 63 characters of four bytes are 252 bytes of UTF-8 and 126 UTF-16 units, as each needs a
    // surrogate pair.
    for (int i = 0; i < 63; ++i) nonBmp += "\xf0\x9f\x92\xbf";
    body += "<file name=\"" + longName + "\"/><file name=\"" + nonBmp + "\"/>";
    body += "<file name=\"M\xc3\xbcnchen \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb5\"/>";
    // No name attribute, one without a value and one with an empty value: these three files are
    // still listed, with an empty name.
    body += "<file/><file name /><file name=\"\"/>";
    body += "</directory></catalog>";
    plugin.start(scratch.writeConfig(std::vector<CatalogLine>{{"C", scratch.write(L"c.xml", body)}}));

    Listing many = listAll(plugin, L"\\C\\C\\many");
    ASSERT_EQ(many.records.size(), (size_t)Many);
    for (int i = 0; i < Many; ++i) ASSERT_EQ(nameOf(many.records[i]), L"f" + std::to_wstring(i)) << i;

    Listing named = listAll(plugin, L"\\C\\C\\names");
    ASSERT_EQ(named.records.size(), 6u);
    EXPECT_EQ(nameOf(named.records[0]), std::wstring(127, L'\u00e9'));
    std::wstring disc;
    for (int i = 0; i < 63; ++i) disc += L"\U0001F4BF";
    EXPECT_EQ(nameOf(named.records[1]), disc);
    EXPECT_EQ(nameOf(named.records[2]), L"M\u00fcnchen \u65e5\u672c \U0001F3B5");
    for (int i = 3; i < 6; ++i) EXPECT_EQ(nameOf(named.records[i]), L"") << i;
}
