// Archives as folders through the plug-in: "open" on a file with a stored
// member list, and the listings of its members at two depths, with the
// folders that only deeper paths imply.
#include <gtest/gtest.h>
#include <string.h>

#include "plugin_host.h"

namespace {

// Gives the plug-in a catalog whose files carry stored member lists and checks which paths then
// open as folders and what they hold. fixtureCatalog() wraps this text in a catalog, SetUp()
// starts the plug-in on it, and list() reduces each record to what the tests compare. The order of
// the lines and their deliberate defects decide the expected rows, so an edit here can change
// several of them. "src" has no line of its own and exists only through the paths below it.
const char members[] =
    "-rw-r--r--?user?group?1234?Jan 5 3:07 2011?src/main.c?F?\n"
    "drwxr-xr-x?user?group?0?Feb 28 23:59 2010?docs?D?\r\n"
    "-rw-r--r--?user?group?10?Mar 1 0:00 2012?README?F?\n"
    "-rw-r--r--?user?group?7?Dec 31 12:30 2009?src/lib/util.c?F?\n"
    "-rw-r--r--?user?group?8?Jan 5 3:07 2011?empty/?F?\n"
    "not a member line\n"
    "-rw-r--r--?user?group?x1?Jan 5 3:07 2011?bad size?F?\n"
    "-rw-r--r--?user?group?1?Foo 5 3:07 2011?bad month?F?\n"
    "-rw-r--r--?user?group?1?Jan 5 3:07 2011?src/main.c?F?\n"  // named again: the first counts
    "-rw-r--r--?user?group?5?Jan 5 3:07 2011?docs/guide.txt?F?\n";

// Covers three cases: a list as plain text, a list in CDATA where "a&b" needs no escaping, and a
// file without a list.
std::string fixtureCatalog() {
    return std::string("<catalog name=\"Archive\"><media name=\"Disc 1\">"
                       "<file name=\"code.zip\" size=\"1.50 Kb\"><archivecontent>") +
           members +
           "</archivecontent></file>"
           "<file name=\"cdata.tar\"><archivecontent><![CDATA[-rw-r--r--?u?g?3?Jan 5 3:07 2011?a&b?F?]]>"
           "</archivecontent></file>"
           "<file name=\"plain.zip\" size=\"1.00 Kb\"/>"
           "</media></catalog>";
}

// `timed` is false for a folder known only from deeper paths, as no line gives it a time.
struct Member {
    std::wstring name;
    bool folder;
    uint64_t size;
    bool timed;
};

struct ArchiveFolders : testing::Test {
    Plugin plugin;
    ScratchDirectory scratch;
    void SetUp() override {
        ASSERT_TRUE(plugin.load());
        std::string catalog = scratch.write(L"archive.xml", fixtureCatalog());
        plugin.start(scratch.writeConfig(std::vector<CatalogLine>{{"Family", catalog}}));
    }
    // `opened` tells a path that failed to open from a folder that is merely empty.
    std::vector<Member> list(const std::wstring& path, bool* opened) {
        Listing listing = listAll(plugin, path);
        *opened = listing.opened;
        // A high word of 0xFFFFFFFF marks a record without a time.
        std::vector<Member> found;
        for (const WIN32_FIND_DATAW& record : listing.records)
            found.push_back({nameOf(record), (record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                             sizeOf(record), record.ftLastWriteTime.dwHighDateTime != 0xFFFFFFFF});
        return found;
    }
};

const wchar_t zip[] = L"\\Family\\Archive\\Disc 1\\code.zip";

TEST_F(ArchiveFolders, OpenOnAnArchiveGoesToItsOwnPath) {
    for (const wchar_t* path : {zip, L"\\Family\\Archive\\Disc 1\\plain.zip"}) {
        SCOPED_TRACE(toUtf8(path));
        // Compares addresses, not text, which works because the loop's list holds the `zip` array
        // itself.
        bool archive = path == zip;
        listAll(plugin, L"\\Family\\Archive\\Disc 1");
        HostUnits units = hostPath(path);
        // The call takes a writable path, so it gets a full MAX_PATH buffer. The zero fill also
        // supplies the closing null, which the copy below leaves out.
        std::vector<WCHAR> remote(MAX_PATH, 0);
        memcpy(remote.data(), units.c_str(), units.size() * sizeof(WCHAR));
        HostUnits verb = hostText(L"open");
        EXPECT_EQ(archive ? FS_EXEC_SYMLINK : FS_EXEC_OK,
                  plugin.FsExecuteFileW(nullptr, remote.data(), (WCHAR*)verb.c_str()));
        // The path must come back unchanged in both cases: the archive is entered under its own
        // name, and the plain file isn't redirected.
        EXPECT_EQ(hostPath(path), HostUnits(remote.data()));
    }
}

TEST_F(ArchiveFolders, MembersListAtEveryDepth) {
    // Entries come in the order they are first named. "src" is named by several lines but listed
    // once, without a time. "empty/" ends in a slash, so it is a folder of size 0 despite its F
    // and its 8. The three malformed lines add nothing, and the second src/main.c doesn't replace
    // the size 1234. A trailing backslash on the archive's path changes nothing.
    struct Row {
        std::wstring path;
        std::vector<Member> members;
    } rows[] = {
        {zip,
         {{L"src", true, 0, false}, {L"docs", true, 0, true}, {L"README", false, 10, true},
          {L"empty", true, 0, true}}},
        {std::wstring(zip) + L"\\", {{L"src", true, 0, false}, {L"docs", true, 0, true},
                                      {L"README", false, 10, true}, {L"empty", true, 0, true}}},
        {std::wstring(zip) + L"\\src", {{L"main.c", false, 1234, true}, {L"lib", true, 0, false}}},
        {std::wstring(zip) + L"\\src\\lib", {{L"util.c", false, 7, true}}},
        {std::wstring(zip) + L"\\docs", {{L"guide.txt", false, 5, true}}},
        {L"\\Family\\Archive\\Disc 1\\cdata.tar", {{L"a&b", false, 3, true}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(toUtf8(row.path));
        bool opened = false;
        std::vector<Member> found = list(row.path, &opened);
        EXPECT_TRUE(opened);
        // Stops the test on a different count, since the loop below indexes both lists.
        ASSERT_EQ(row.members.size(), found.size());
        for (size_t i = 0; i < found.size(); ++i) {
            SCOPED_TRACE(toUtf8(row.members[i].name));
            EXPECT_EQ(row.members[i].name, found[i].name);
            EXPECT_EQ(row.members[i].folder, found[i].folder);
            EXPECT_EQ(row.members[i].size, found[i].size);
            EXPECT_EQ(row.members[i].timed, found[i].timed);
        }
    }
    // The file entry itself lists as before, among its disc's entries.
    bool opened = false;
    std::vector<Member> disc = list(L"\\Family\\Archive\\Disc 1", &opened);
    ASSERT_EQ(3u, disc.size());
    EXPECT_EQ(L"code.zip", disc[0].name);
    EXPECT_FALSE(disc[0].folder);
    // "1.50 Kb" is 1.5 * 1024 = 1536 bytes.
    EXPECT_EQ(1536u, disc[0].size);
}

TEST_F(ArchiveFolders, TheTimeIsLocal) {
    bool opened = false;
    // The first record here is main.c, whose member line says Jan 5 3:07 2011. The listing is
    // taken before the plug-in is started again below.
    Listing listing = listAll(plugin, std::wstring(zip) + L"\\src");
    ASSERT_EQ(2u, listing.records.size());
    // Read as the catalog's own times are: the same text in a time attribute.
    std::string catalog = scratch.write(L"timed.xml", "<catalog name=\"T\"><media name=\"M\">"
                                                      "<file name=\"f\" time=\"2011-01-05 03:07:00\"/></media></catalog>");
    // The new configuration names the first catalog again and adds the timed one.
    plugin.start(scratch.writeConfig(std::vector<CatalogLine>{{"Family", toUtf8(scratch.file(L"archive.xml"))},
                                                              {"Timed", catalog}}));
    Listing timed = listAll(plugin, L"\\Timed\\T\\M");
    ASSERT_EQ(1u, timed.records.size());
    // Comparing two converted times, not a fixed number, keeps the test independent of the
    // machine's time zone.
    EXPECT_EQ(timed.records[0].ftLastWriteTime.dwLowDateTime, listing.records[0].ftLastWriteTime.dwLowDateTime);
    EXPECT_EQ(timed.records[0].ftLastWriteTime.dwHighDateTime, listing.records[0].ftLastWriteTime.dwHighDateTime);
    (void)opened;
}

TEST_F(ArchiveFolders, PathsThatNameNoFolderOfTheArchive) {
    // README and src\main.c are members but files, and "sr" is only the beginning of "src", so a
    // folder must match by its whole name. plain.zip has no member list, so neither it nor a path
    // below it opens.
    const std::wstring paths[] = {std::wstring(zip) + L"\\README", std::wstring(zip) + L"\\nothing",
                                  std::wstring(zip) + L"\\src\\main.c", std::wstring(zip) + L"\\sr",
                                  L"\\Family\\Archive\\Disc 1\\plain.zip",
                                  L"\\Family\\Archive\\Disc 1\\plain.zip\\src"};
    for (const std::wstring& path : paths) {
        SCOPED_TRACE(toUtf8(path));
        // Starts as true so that the check passes only if list() has set it to false.
        bool opened = true;
        list(path, &opened);
        EXPECT_FALSE(opened);
    }
}

}  // namespace
