// The root listing and the configuration behind it, through the DLL's exports.
#include <gtest/gtest.h>
#include <string.h>

#include "memory_squeeze.h"
#include "plugin_host.h"

// Lists the plug-in's root through the find-first, find-next and find-close exports and checks
// which entries appear, which bytes of the caller's record are written and which host error is
// left behind. Two fixed entries come first, the pseudo-entry and the search entry, so configured
// catalogs start at index 2, in the order of their lines. A test writes a configuration file into
// the scratch directory, hands it over with start or configure, and then lists. Records and the
// host error are filled with known values before a call, so that an untouched field can be told
// from a written one.
struct RootListing : testing::Test {
    Plugin plugin;
    ScratchDirectory scratch;
    void SetUp() override { ASSERT_TRUE(plugin.load()); }

    // The two fixed entries are included, so callers add 2 to the number of catalogs they expect
    // or strip the first two names.
    std::vector<std::wstring> rootNames() {
        Listing listing = listAll(plugin, L"\\");
        std::vector<std::wstring> names;
        for (const WIN32_FIND_DATAW& record : listing.records) names.push_back(nameOf(record));
        return names;
    }
};

TEST_F(RootListing, PseudoEntryIsWholeRecordAndEmptyTableEnds) {
    plugin.start(scratch.writeConfig(std::vector<std::string>{}));
    // Filled with 0xff and later compared whole with a zeroed record: this proves that the first
    // call clears the fields it does not describe. The next call, by contrast, leaves such fields
    // alone.
    WIN32_FIND_DATAW record = poisonedRecordW(0xff);
    poisonHostError();
    HANDLE handle = plugin.findFirst(L"\\", &record);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    // A call that succeeds leaves the host's error value as it was.
    EXPECT_HOST_ERROR(hostError(), 0xdeadbeefu);

    WIN32_FIND_DATAW expected;
    memset(&expected, 0, sizeof expected);
    expected.dwFileAttributes = FILE_ATTRIBUTE_READONLY;
    expected.ftLastWriteTime = NoTime;
    setRecordName(&expected, L"New or existing catalog file");
    EXPECT_EQ(memcmp(&record, &expected, sizeof record), 0);

    // The second entry searches the catalogs: a read-only file too, and only
    // the fields it describes are written.
    WIN32_FIND_DATAW second = poisonedRecordW(0x5a);
    record = second;
    poisonHostError();
    ASSERT_TRUE(plugin.FsFindNextW(handle, &record));
    EXPECT_HOST_ERROR(hostError(), 0xdeadbeefu);
    second.dwFileAttributes = FILE_ATTRIBUTE_READONLY;
    second.ftLastWriteTime = NoTime;
    second.nFileSizeHigh = second.nFileSizeLow = 0;
    setRecordName(&second, L"Find in catalogs");
    second.cAlternateFileName[0] = 0;
    // The comparison stops at cFileName, so it covers attributes, times, sizes and the reserved
    // fields. The name and the alternate name are checked on their own below.
    EXPECT_EQ(memcmp(&record, &second, offsetof(WIN32_FIND_DATAW, cFileName)), 0);
    EXPECT_EQ(nameOf(record), L"Find in catalogs");
    EXPECT_EQ(record.cAlternateFileName[0], 0);

    WIN32_FIND_DATAW untouched = poisonedRecordW(0x5a);
    record = untouched;
    poisonHostError();
    EXPECT_FALSE(plugin.FsFindNextW(handle, &record));
    EXPECT_HOST_ERROR(hostError(), ERROR_NO_MORE_FILES);
    // At the end of the listing the record must stay byte for byte as the caller passed it.
    EXPECT_EQ(memcmp(&record, &untouched, sizeof record), 0);
    EXPECT_EQ(plugin.FsFindClose(handle), 0);
}

TEST_F(RootListing, CatalogsInTableOrderWithFileTimesAndOnlyTheirFields) {
    std::string music = scratch.write(L"music.xml", "<catalog/>");
    std::string photos = scratch.write(L"photos.xml", "<catalog/>");
    // missing.xml is never written. Its catalog still gets a place in the listing, with
    // UnknownTime instead of a file time.
    plugin.start(scratch.writeConfig(std::vector<CatalogLine>{{"Music", music}, {"Old backups", toUtf8(scratch.file(L"missing.xml"))}, {"Photos", photos}}));

    WIN32_FIND_DATAW record = poisonedRecordW();
    HANDLE handle = plugin.findFirst(L"\\", &record);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    struct Row {
        const wchar_t* name;
        FILETIME time;
    } rows[] = {{L"Music", fileWriteTimeOf(scratch.file(L"music.xml"))},
                {L"Old backups", UnknownTime},
                {L"Photos", fileWriteTimeOf(scratch.file(L"photos.xml"))}};
    // The first call returned the pseudo-entry. This one steps over the search entry, so that the
    // loop starts at the first catalog.
    ASSERT_TRUE(plugin.FsFindNextW(handle, &record));
    EXPECT_EQ(nameOf(record), L"Find in catalogs");
    for (const Row& row : rows) {
        SCOPED_TRACE(toUtf8(row.name));
        WIN32_FIND_DATAW poisoned = poisonedRecordW(0xA5);
        record = poisoned;
        poisonHostError();
        ASSERT_TRUE(plugin.FsFindNextW(handle, &record));
        EXPECT_HOST_ERROR(hostError(), 0xdeadbeefu);
        EXPECT_EQ(record.dwFileAttributes, (DWORD)FILE_ATTRIBUTE_DIRECTORY);
        EXPECT_TRUE(sameTime(record.ftLastWriteTime, row.time));
        EXPECT_EQ(nameOf(record), row.name);
        EXPECT_EQ(record.cAlternateFileName[0], 0);
        // Everything else keeps the caller's bytes, including the rest of the
        // alternate name and the units after the name's terminator up to the
        // last unit, which is always set to 0.
        EXPECT_EQ(record.cFileName[MAX_PATH - 1], 0);
        // The names are plain ASCII, so wcslen counts host units too. With 2-byte units, "Music"
        // ends at 44 + 6 * 2 = 56, and the bytes from there up to the last unit must be the
        // caller's.
        size_t nameEnd = offsetof(WIN32_FIND_DATAW, cFileName) + (wcslen(row.name) + 1) * sizeof(WCHAR);
        // Bytes 4 to 19 are the creation and last access times. The last write time at 20 to 27 is
        // written, and 28 to 43, compared next, are the two size fields and the reserved ones. So
        // a catalog's size stays the caller's, while the search entry's is set to 0.
        EXPECT_EQ(memcmp((char*)&record + 4, (char*)&poisoned + 4, 16), 0);
        EXPECT_EQ(memcmp((char*)&record + 28, (char*)&poisoned + 28, 16), 0);
        EXPECT_EQ(memcmp((char*)&record + nameEnd, (char*)&poisoned + nameEnd,
                         offsetof(WIN32_FIND_DATAW, cFileName[MAX_PATH - 1]) - nameEnd),
                  0);
        EXPECT_EQ(memcmp(&record.cAlternateFileName[1], &poisoned.cAlternateFileName[1], 13 * sizeof(WCHAR)), 0);
    }
    poisonHostError();
    EXPECT_FALSE(plugin.FsFindNextW(handle, &record));
    EXPECT_HOST_ERROR(hostError(), ERROR_NO_MORE_FILES);
    plugin.FsFindClose(handle);
}

TEST_F(RootListing, FileTimeIsReadAfreshOnEveryListing) {
    std::string path = scratch.write(L"a.xml", "<catalog/>");
    plugin.start(scratch.writeConfig(std::vector<CatalogLine>{{"A", path}}));
    // Index 2 is the first catalog, after the two fixed entries.
    FILETIME first = listAll(plugin, L"\\").records.at(2).ftLastWriteTime;

    FILETIME later = first;
    // One step of the high half is 2^32 units of 100 ns, about 429.5 seconds, so 1000 steps are
    // nearly five days.
    later.dwHighDateTime -= 1000;  // some days earlier
    setFileWriteTime(scratch.file(L"a.xml"), later);
    EXPECT_TRUE(sameTime(listAll(plugin, L"\\").records.at(2).ftLastWriteTime, later));

    removeFile(scratch.file(L"a.xml"));
    EXPECT_TRUE(sameTime(listAll(plugin, L"\\").records.at(2).ftLastWriteTime, UnknownTime));
}

TEST_F(RootListing, LockedCatalogFileIsListedWithUnknownTime) {
    std::string path = scratch.write(L"locked.xml", "<catalog/>");
    plugin.start(scratch.writeConfig(std::vector<CatalogLine>{{"Locked", path}}));
    Listing listing;
    {
        if (!ExclusiveHold::possible()) GTEST_SKIP() << "files here have no share modes";
        ExclusiveHold exclusive(scratch.file(L"locked.xml"));
        ASSERT_TRUE(exclusive.held());
        // The listing has to be taken while the file is held, as the time is read during the
        // listing. The checks can wait until the hold has ended.
        listing = listAll(plugin, L"\\");
    }
    ASSERT_EQ(listing.records.size(), 3u);
    EXPECT_TRUE(sameTime(listing.records[2].ftLastWriteTime, UnknownTime));
    EXPECT_EQ(nameOf(listing.records[2]), L"Locked");
}

TEST_F(RootListing, ConfigurationLinesAsTheyAreRead) {
    std::string longName(70, 'n');
    // These two rows show just that such lines are listed. What becomes of a path beyond 259 bytes
    // is tested further down.
    std::string path259(259, 'p'), path300(300, 'q');
    struct Row {
        const char* what;
        std::vector<std::string> lines;
        std::vector<std::wstring> names;
    } rows[] = {
        {"two lines in order", {"a=x", "b=y"}, {L"a", L"b"}},
        {"name cut to 63 bytes", {longName + "=x"}, {fromUtf8(longName.substr(0, 63))}},
        {"later = belong to the path", {"a=b=c"}, {L"a"}},
        {"empty name and empty path", {"=x", "e="}, {L"", L"e"}},
        {"inner blanks are kept", {"Old backups=x"}, {L"Old backups"}},
        {"duplicate names give two slots", {"d=x", "d=y"}, {L"d", L"d"}},
        {"line without = is skipped", {"first=x", "no separator", "second=y"}, {L"first", L"second"}},
        {"long paths", {"p=" + path259, "q=" + path300}, {L"p", L"q"}},
        {"UTF-8 names", {"M\xc3\xbcsik \xf0\x9f\x8e\xb5=x"}, {L"M\u00fcsik \U0001F3B5"}},
        {"a name cut inside a character loses it whole", {std::string(62, 'n') + "\xc3\xa9=x"},
         {std::wstring(62, L'n')}},
        {"lines that are no UTF-8 text or hold a control character are no catalogs",
         {"a=x", "Work\x80=x", "Old\tbackups=x", "Del\x7f=x", "p=caf\xc3x.xml", "q=a\x01.xml", "b=y"}, {L"a", L"b"}},
        {"lines past the tenth are ignored",
         {"1=a", "2=a", "3=a", "4=a", "5=a", "6=a", "7=a", "8=a", "9=a", "10=a", "11=a", "12=a"},
         {L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"10"}},
        {"a skipped line takes none of the ten places",
         {"no separator", "1=a", "2=a", "3=a", "4=a", "5=a", "6=a", "7=a", "8=a", "9=a", "10=a"},
         {L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"10"}},
    };
    // One loaded plug-in takes all the rows in turn, so a slot left over from an earlier
    // configuration would show as an extra name. For the cut character, 62 bytes plus a 2-byte
    // letter make 64; the cut at 63 would keep half the letter, so it is dropped and 62 remain.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        plugin.configure(scratch.writeConfig(row.lines));
        std::vector<std::wstring> names = rootNames();
        // Guards the erase below, which would run past the end of a shorter list.
        ASSERT_GE(names.size(), 2u);
        names.erase(names.begin(), names.begin() + 2);
        EXPECT_EQ(names, row.names);
    }
}

TEST_F(RootListing, MissingFileOrSectionAndFewerLinesLaterLowerTheCount) {
    plugin.start(scratch.writeConfig(std::vector<std::string>{"a=x", "b=y", "c=z"}));
    // Two fixed entries plus three lines. The later counts of 3 and 2 show that a new
    // configuration replaces the table instead of adding to it, and that a missing file or section
    // empties it.
    EXPECT_EQ(rootNames().size(), 5u);
    plugin.configure(scratch.writeConfig(std::vector<std::string>{"a=x"}));
    EXPECT_EQ(rootNames().size(), 3u);
    plugin.configure(toUtf8(scratch.file(L"no such file.ini")));
    EXPECT_EQ(rootNames().size(), 2u);
    plugin.configure(scratch.write(L"other.ini", "[another]\r\na=x\r\n"));
    EXPECT_EQ(rootNames().size(), 2u);
}

TEST_F(RootListing, BeforeConfigurationOnlyThePseudoEntryAndNoOtherPath) {
    EXPECT_EQ(rootNames(), (std::vector<std::wstring>{L"New or existing catalog file", L"Find in catalogs"}));
    WIN32_FIND_DATAW record = poisonedRecordW();
    poisonHostError();
    // Nothing has been configured, so no catalog can match. The refusal leaves the host's error
    // alone but clears the whole record, unlike the end of a listing, which leaves the record
    // untouched.
    EXPECT_EQ(plugin.findFirst(L"\\Music", &record), INVALID_HANDLE_VALUE);
    EXPECT_HOST_ERROR(hostError(), 0xdeadbeefu);
    WIN32_FIND_DATAW zero;
    memset(&zero, 0, sizeof zero);
    EXPECT_EQ(memcmp(&record, &zero, sizeof record), 0);
}

TEST_F(RootListing, SeveralListingsOpenAtOnceAndClosedInAnyOrder) {
    plugin.start(scratch.writeConfig(std::vector<std::string>{"a=x", "b=y"}));
    WIN32_FIND_DATAW first, second;
    HANDLE one = plugin.findFirst(L"\\", &first);
    HANDLE two = plugin.findFirst(L"\\", &second);
    ASSERT_NE(one, INVALID_HANDLE_VALUE);
    ASSERT_NE(two, INVALID_HANDLE_VALUE);
    // The calls are interleaved unevenly on purpose. Each handle gets three steps after its first
    // entry, over the search entry and "a" to "b", so a position shared between handles would give
    // other names.
    ASSERT_TRUE(plugin.FsFindNextW(one, &first));
    ASSERT_TRUE(plugin.FsFindNextW(two, &second));
    ASSERT_TRUE(plugin.FsFindNextW(one, &first));
    ASSERT_TRUE(plugin.FsFindNextW(two, &second));
    ASSERT_TRUE(plugin.FsFindNextW(two, &second));
    ASSERT_TRUE(plugin.FsFindNextW(one, &first));
    EXPECT_EQ(nameOf(first), L"b");
    EXPECT_EQ(nameOf(second), L"b");
    EXPECT_EQ(plugin.FsFindClose(two), 0);
    // Closing the second listing must not end the first, which still reports its own end. Closing
    // a null handle is accepted as well and returns 0.
    EXPECT_FALSE(plugin.FsFindNextW(one, &first));
    EXPECT_EQ(plugin.FsFindClose(one), 0);
    EXPECT_EQ(plugin.FsFindClose(nullptr), 0);
}

// A path of 259 bytes is stored whole; a longer one is cut to its first 259
// bytes, which here name an existing file, so its time shows.
TEST_F(RootListing, PathsOf259BytesAndLongerOpenTheFileTheFirst259BytesName) {
    std::wstring directory = scratch.path;
    // The f's fill what the directory and ".xml" leave of 259. The directory is counted in
    // characters but the limit is in bytes, so the assertion below fails if the scratch path is
    // not plain ASCII.
    std::wstring name = std::wstring(259 - directory.size() - 4, L'f') + L".xml";
    std::string full = scratch.write(name, "<catalog/>");
    ASSERT_EQ(full.size(), 259u);
    FILETIME expected = fileWriteTimeOf(fromUtf8(full));
    // No file has the name with "-and-more" at its end, so the second catalog can show the
    // expected time only if its path was cut to 259 bytes.
    plugin.start(scratch.writeConfig(std::vector<std::string>{"exact=" + full, "longer=" + full + "-and-more"}));
    Listing listing = listAll(plugin, L"\\");
    ASSERT_EQ(listing.records.size(), 4u);
    EXPECT_TRUE(sameTime(listing.records[2].ftLastWriteTime, expected));
    EXPECT_TRUE(sameTime(listing.records[3].ftLastWriteTime, expected));
}

TEST_F(RootListing, NoMemoryForAListingHandleGivesNoListing) {
    if (const char* why = memorySqueezeUnavailable()) GTEST_SKIP() << why;
    WIN32_FIND_DATAW record;
    DWORD error;
    HANDLE handle;
    {
        // Every byte the C runtime's heap can give, until the end of the block.
        MemorySqueeze squeeze;
        squeeze.takeRuntimeHeap(4096, 8);
        // Without this check a squeeze that left memory free would make the test fail for the
        // wrong reason.
        ASSERT_EQ(malloc(16), nullptr) << "memory was not exhausted";
        poisonHostError();
        handle = plugin.findFirst(L"\\", &record);
        // The error is saved at once and checked after the block, when the heap has been given
        // back and later calls can no longer change the value.
        error = hostError();
    }
    EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
    EXPECT_HOST_ERROR(error, ERROR_NOT_ENOUGH_MEMORY);
    // The failure must not last: with memory available again, the same unconfigured plug-in lists
    // its two fixed entries.
    EXPECT_EQ(listAll(plugin, L"\\").records.size(), 2u);
}
