// "Find in catalogs" through the plug-in's exports, as a host uses it: "open"
// on the root's second entry, answered through the request callback, the
// results folder it sends the host to, and the listings inside it. The same
// cases run against both DLLs under Wine and the Linux build.
#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#endif

#include "plugin_host.h"
#include "recorded_requests.h"

namespace {

// Nested folders, names that differ only in case, accented names in both
// cases, a Greek name with a final sigma, and a folder whose name matches.
const char MusicCatalog[] =
    "<catalog name=\"Music collection\">"
    "<media name=\"CD 1\" time=\"2020-01-02 03:04:05\">"
    "<directory name=\"Jazz\" time=\"2019-05-01 11:00:00\">"
    "<file name=\"Take Five.mp3\" size=\"100\" time=\"2019-05-01 12:00:00\"/>"
    "<file name=\"take five.MP3\" size=\"200\"/>"
    "<directory name=\"Notes\"><file name=\"info.nfo\" size=\"5\"/></directory>"
    "</directory>"
    "<directory name=\"\xC3\x89\x63lairs\">"  // Éclairs
    "<file name=\"\xC3\xA9t\xC3\xA9.txt\" size=\"7\"/>"     // été.txt
    "<file name=\"\xC3\x89T\xC3\x89.TXT\" size=\"8\"/>"     // ÉTÉ.TXT
    "<file name=\"Stra\xC3\x9F\x65.doc\" size=\"9\"/>"       // Straße.doc
    "<file name=\"\xCE\xA3\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x82.txt\" size=\"10\"/>"  // Σίσυφος.txt
    "</directory>"
    "<file name=\"readme.nfo\" size=\"11\"/>"
    "</media>"
    "</catalog>";
const char PhotosCatalog[] =
    "<catalog name=\"Photos 2004\">"
    "<media name=\"DVD 1\">"
    "<directory name=\"Summer\"><file name=\"a.jpg\"/><file name=\"b.JPG\"/><file name=\"notes.nfo\"/>"
    "<file name=\"Q&amp;A: &quot;best&quot; &lt;of&gt; | 1/2\\3.txt\"/></directory>"
    "<directory name=\"Jazz concert\"><file name=\"c.jpg\"/></directory>"
    "</media>"
    "</catalog>";
// Cut off: it does not open, so what it holds is found nowhere.
const char CutOffCatalog[] = "<catalog name=\"Cut\"><file name=\"jazz.nfo\"/><file name=\"d.jpg\"/>";

std::wstring unitsText(const WCHAR* units) {
    size_t length = 0;
    while (units[length]) ++length;
    return fromHostUnits(units, length);
}

// Two records describe the same entry: the fields up to the name, and the name.
bool sameEntry(const WIN32_FIND_DATAW& one, const WIN32_FIND_DATAW& other) {
    return memcmp(&one, &other, offsetof(WIN32_FIND_DATAW, cFileName)) == 0 && nameOf(one) == nameOf(other);
}

// A path the plug-in wrote, the Windows way, as the tests write theirs.
std::wstring windowsStyle(std::wstring path) {
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

struct Find : ::testing::Test {
    ScratchDirectory scratch;
    Plugin plugin;
    std::string music, photos, cutOff;

    void SetUp() override {
        requests.clear();
        answers.clear();
        ASSERT_TRUE(plugin.load());
        music = scratch.write(L"music.xml", MusicCatalog);
        photos = scratch.write(L"photos.xml", PhotosCatalog);
        cutOff = scratch.write(L"cut off.xml", CutOffCatalog);
        start({{"Music", music}, {"Photos", photos}, {"Cut off", cutOff},
               {"Missing", toUtf8(scratch.file(L"missing.xml"))}});
    }
    void start(const std::vector<CatalogLine>& catalogs) {
        plugin.FsInitW(7, nullptr, nullptr, (void*)requestW);
        plugin.configure(scratch.writeConfig(catalogs));
    }

    // "open" on the entry that searches, answered with `pattern`; `folder`
    // gets the path the plug-in sends the host to, the Windows way.
    int find(const std::wstring& pattern, std::wstring* folder = nullptr, bool confirm = true,
             const std::wstring& entry = L"\\Find in catalogs") {
        answers.push_back({confirm, pattern});
        WCHAR name[MAX_PATH] = {0}, verb[8] = {0};
        const HostUnits hostName = hostPath(entry), hostVerb = hostText(L"open");
        std::copy(hostName.begin(), hostName.end(), name);
        std::copy(hostVerb.begin(), hostVerb.end(), verb);
        int result = plugin.FsExecuteFileW(nullptr, name, verb);
        if (folder) *folder = windowsStyle(unitsText(name));
        return result;
    }
    std::vector<std::wstring> names(const std::wstring& path) {
        std::vector<std::wstring> found;
        for (const WIN32_FIND_DATAW& record : listAll(plugin, path).records) found.push_back(nameOf(record));
        return found;
    }
    std::vector<std::wstring> root() { return names(L"\\"); }
    // Everything below `path`, one line per entry, indented by level, a
    // folder's name followed by "\".
    std::wstring tree(const std::wstring& path, int depth = 0) {
        std::wstring text;
        for (const WIN32_FIND_DATAW& record : listAll(plugin, path).records) {
            bool folder = (record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            text += std::wstring(depth * 2, L' ') + nameOf(record) + (folder ? L"\\" : L"") + L"\n";
            if (folder) text += tree(path + L"\\" + nameOf(record), depth + 1);
        }
        return text;
    }
};

TEST_F(Find, PatternsGiveTheCatalogsTreesCutDownToWhatMatches) {
    const std::wstring musicTop = L"Music\\\n  Music collection\\\n    CD 1\\\n";
    const std::wstring photosTop = L"Photos\\\n  Photos 2004\\\n    DVD 1\\\n";
    const struct {
        const char* row;
        std::wstring pattern;
        std::wstring folder;
        std::wstring tree;
    } rows[] = {
        {"no wildcard matches anywhere in a name, in every catalog", L"nfo", L"Found (3) nfo",
         musicTop + L"      Jazz\\\n        Notes\\\n          info.nfo\n      readme.nfo\n" + photosTop +
             L"      Summer\\\n        notes.nfo\n"},
        {"letter case does not count", L"*.mp3", L"Found (2) \u2026.mp3",
         musicTop + L"      Jazz\\\n        Take Five.mp3\n        take five.MP3\n"},
        {"accented letters in either case", L"\u00c9T\u00e9.txt", L"Found (2) \u00c9T\u00e9.txt",
         musicTop + L"      \u00c9clairs\\\n        \u00e9t\u00e9.txt\n        \u00c9T\u00c9.TXT\n"},
        {"a final sigma folds as a sigma", L"\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3*",
         L"Found (1) \u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3\u2026",
         musicTop + L"      \u00c9clairs\\\n        \u03a3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2.txt\n"},
        {"a capital sharp s folds to \u00df, but ss stays two letters", L"STRA\u1e9eE;strasse",
         L"Found (1) STRA\u1e9eE;strasse", musicTop + L"      \u00c9clairs\\\n        Stra\u00dfe.doc\n"},
        {"a folder that matches keeps all it holds; the cut-off catalog's jazz.nfo is not found", L"jazz",
         L"Found (2) jazz",
         musicTop + L"      Jazz\\\n        Take Five.mp3\n        take five.MP3\n        Notes\\\n          info.nfo\n" +
             photosTop + L"      Jazz concert\\\n        c.jpg\n"},
        {"several patterns, ? one character, blanks around them dropped", L" ?.jpg ; Take?five* ",
         L"Found (5) _.jpg ; Take_five\u2026",
         musicTop + L"      Jazz\\\n        Take Five.mp3\n        take five.MP3\n" + photosTop +
             L"      Summer\\\n        a.jpg\n        b.JPG\n      Jazz concert\\\n        c.jpg\n"},
        {"characters no file name holds are shown as _", L"a: \"best\" <of> | 1/2\\3", L"Found (1) a_ _best_ _of_ _ 1_2_3",
         photosTop + L"      Summer\\\n        Q&A: \"best\" <of> | 1/2\\3.txt\n"},
        {"a name matches whole once it has a wildcard", L"*.nf", L"", L""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        requests.clear();
        std::wstring folder;
        int result = find(row.pattern, &folder);
        if (row.tree.empty()) {
            EXPECT_EQ(result, FS_EXEC_OK);
            continue;
        }
        ASSERT_EQ(result, FS_EXEC_SYMLINK);
        EXPECT_EQ(folder, L"\\" + row.folder);
        EXPECT_EQ(tree(folder), row.tree);
        // The newest result is listed last at the root, after the catalogs.
        std::vector<std::wstring> top = root();
        ASSERT_GE(top.size(), 7u);
        EXPECT_EQ(top[6], row.folder);
    }
}

TEST_F(Find, TheQuestionOffersTheLastSearchAndCancelOrNothingDoesNothing) {
    ASSERT_EQ(find(L"*.jpg"), FS_EXEC_SYMLINK);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].type, 0);
    EXPECT_EQ(requests[0].number, 7);
    EXPECT_EQ(requests[0].title, L"Find in catalogs");
    EXPECT_EQ(requests[0].offered, L"");
    const std::vector<std::wstring> after = root();

    std::wstring folder;
    EXPECT_EQ(find(L"*.nfo", &folder, false), FS_EXEC_OK);
    EXPECT_EQ(folder, L"\\Find in catalogs");
    EXPECT_EQ(find(L"", &folder), FS_EXEC_OK);
    EXPECT_EQ(find(L" ; ;", &folder), FS_EXEC_OK);
    ASSERT_EQ(requests.size(), 4u);
    for (size_t i = 1; i < requests.size(); ++i) EXPECT_EQ(requests[i].offered, L"*.jpg") << "question " << i;
    EXPECT_TRUE(shownMessages().empty());
    EXPECT_EQ(root(), after);
}

TEST_F(Find, NothingFoundIsToldAndLeavesNoFolder) {
    const std::vector<std::wstring> before = root();
    std::wstring folder;
    EXPECT_EQ(find(L"*.flac", &folder), FS_EXEC_OK);
    EXPECT_EQ(folder, L"\\Find in catalogs");
    std::vector<std::wstring> shown = shownMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(L"No entry of the catalogs matches \"*.flac\"."), std::wstring::npos) << toUtf8(shown[0]);
    EXPECT_EQ(root(), before);
}

TEST_F(Find, AResultListsAsTheCatalogItselfWithTheSameRecords) {
    std::wstring folder;
    ASSERT_EQ(find(L"jazz", &folder), FS_EXEC_SYMLINK);
    Listing top = listAll(plugin, folder);
    ASSERT_EQ(top.records.size(), 2u);
    Listing catalogs = listAll(plugin, L"\\");
    // The catalogs' own entries as the root lists them.
    EXPECT_TRUE(sameEntry(top.records[0], catalogs.records[2]));
    EXPECT_TRUE(sameEntry(top.records[1], catalogs.records[3]));
    // Below, every record is the catalog's own, fields and all.
    for (const wchar_t* path : {L"\\Music\\Music collection", L"\\Music\\Music collection\\CD 1",
                                L"\\Music\\Music collection\\CD 1\\Jazz", L"\\Music\\Music collection\\CD 1\\Jazz\\Notes"}) {
        SCOPED_TRACE(toUtf8(path));
        Listing found = listAll(plugin, folder + path), own = listAll(plugin, path);
        ASSERT_TRUE(found.opened);
        ASSERT_FALSE(found.records.empty());
        for (const WIN32_FIND_DATAW& record : found.records) {
            auto same = std::find_if(own.records.begin(), own.records.end(),
                                     [&](const WIN32_FIND_DATAW& mine) { return sameEntry(mine, record); });
            EXPECT_NE(same, own.records.end()) << toUtf8(nameOf(record));
        }
    }
    // A cut-down folder holds only what is on the way: no Éclairs, no readme.nfo.
    EXPECT_EQ(names(folder + L"\\Music\\Music collection\\CD 1"), std::vector<std::wstring>{L"Jazz"});
    // Paths that lead nowhere, and a file, list nothing.
    for (const wchar_t* path : {L"\\Nothing", L"\\Music\\Other", L"\\Music\\Music collection\\CD 1\\readme.nfo",
                                L"\\Music\\Music collection\\CD 1\\Jazz\\Take Five.mp3"}) {
        SCOPED_TRACE(toUtf8(path));
        poisonHostError();
        EXPECT_FALSE(listAll(plugin, folder + path).opened);
    }
    // A trailing separator names the same folder, as hosts' walks send it.
    EXPECT_EQ(names(folder + L"\\"), (std::vector<std::wstring>{L"Music", L"Photos"}));
}

TEST_F(Find, TheNarrowEntryPointsListAResultAsTheWideOnes) {
    std::wstring folder;
    ASSERT_EQ(find(L"*.jpg;take*", &folder), FS_EXEC_SYMLINK);
    for (const std::wstring& path : {folder, folder + L"\\Photos\\Photos 2004\\DVD 1\\Summer",
                                     folder + L"\\Music\\Music collection\\CD 1\\Jazz"}) {
        SCOPED_TRACE(toUtf8(path));
        Listing wide = listAll(plugin, path);
        ASSERT_TRUE(wide.opened);
        std::vector<std::wstring> narrow;
        WIN32_FIND_DATAA record;
        HANDLE handle = plugin.FsFindFirst(narrowPath(path).c_str(), &record);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        do {
            narrow.push_back(fromNarrow(record.cFileName));
            size_t at = narrow.size() - 1;
            ASSERT_LT(at, wide.records.size());
            EXPECT_EQ(memcmp(&record, &wide.records[at], 44), 0) << toUtf8(narrow.back());
        } while (plugin.FsFindNext(handle, &record));
        plugin.FsFindClose(handle);
        std::vector<std::wstring> wideNames;
        for (const WIN32_FIND_DATAW& one : wide.records) wideNames.push_back(nameOf(one));
        EXPECT_EQ(narrow, wideNames);
    }
}

TEST_F(Find, FiveResultsAreKeptNewestFirst) {
    const wchar_t* patterns[] = {L"a.jpg", L"b.jpg", L"c.jpg", L"info", L"readme", L"notes.nfo"};
    for (const wchar_t* pattern : patterns) ASSERT_EQ(find(pattern), FS_EXEC_SYMLINK) << toUtf8(pattern);
    std::vector<std::wstring> top = root();
    ASSERT_EQ(top.size(), 11u);
    EXPECT_EQ(std::vector<std::wstring>(top.begin() + 6, top.end()),
              (std::vector<std::wstring>{L"Found (1) notes.nfo", L"Found (1) readme", L"Found (1) info", L"Found (1) c.jpg",
                                         L"Found (1) b.jpg"}));
    EXPECT_FALSE(listAll(plugin, L"\\Found (1) a.jpg").opened);
    EXPECT_TRUE(listAll(plugin, L"\\Found (1) b.jpg").opened);
}

TEST_F(Find, ANameTakenByACatalogOrAResultGetsANumber) {
    start({{"Music", music}, {"Found (1) readme", photos}});
    std::wstring first, second;
    ASSERT_EQ(find(L"readme", &first), FS_EXEC_SYMLINK);
    ASSERT_EQ(find(L"readme", &second), FS_EXEC_SYMLINK);
    EXPECT_EQ(first, L"\\Found (1) readme 2");
    EXPECT_EQ(second, L"\\Found (1) readme 3");
    // The catalog keeps its own name and listing.
    EXPECT_EQ(names(L"\\Found (1) readme"), std::vector<std::wstring>{L"Photos 2004"});
    EXPECT_EQ(names(first), std::vector<std::wstring>{L"Music"});
}

TEST_F(Find, AResultGoesWhenACatalogItShowsIsLoadedAnew) {
    std::wstring music1, both;
    ASSERT_EQ(find(L"readme", &music1), FS_EXEC_SYMLINK);
    ASSERT_EQ(find(L"*.jpg;readme", &both), FS_EXEC_SYMLINK);
    ASSERT_EQ(find(L"notes.nfo"), FS_EXEC_SYMLINK);
    WIN32_FIND_DATAW record;
    HANDLE open = plugin.findFirst(both, &record);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);

    // The same files again: the documents stay, and so do the results.
    start({{"Music", music}, {"Photos", photos}});
    EXPECT_EQ(root().size(), 7u);
    // Music now names another file: it is loaded anew, and every result that
    // shows it goes, while the one of Photos alone stays.
    std::string copy = scratch.write(L"music copy.xml", MusicCatalog);
    start({{"Music", copy}, {"Photos", photos}});
    EXPECT_FALSE(listAll(plugin, music1).opened);
    EXPECT_FALSE(listAll(plugin, both).opened);
    std::vector<std::wstring> top = root();
    EXPECT_EQ(std::vector<std::wstring>(top.begin() + 4, top.end()), std::vector<std::wstring>{L"Found (1) notes.nfo"});
    // A listing the host still holds ends.
    EXPECT_FALSE(plugin.FsFindNextW(open, &record));
    plugin.FsFindClose(open);
    // A new search finds the catalog as it is now.
    std::wstring again;
    ASSERT_EQ(find(L"readme", &again), FS_EXEC_SYMLINK);
    EXPECT_EQ(again, L"\\Found (1) readme");
}

// A hand-written line that breaks a name rule (here a control character) is
// never listed or opened: nor does the search open it.
TEST_F(Find, ALineThatIsNoCatalogIsNotSearched) {
    start({{"Music", music}, {"Photos\x01", photos}});
    EXPECT_EQ(find(L"*.jpg"), FS_EXEC_OK);
    std::vector<std::wstring> shown = shownMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(L"No entry of the catalogs matches"), std::wstring::npos) << toUtf8(shown[0]);
}

TEST_F(Find, NoCatalogsToSearchIsTold) {
    start({});
    EXPECT_EQ(find(L"*.jpg"), FS_EXEC_OK);
    std::vector<std::wstring> shown = shownMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(L"No catalog is configured"), std::wstring::npos) << toUtf8(shown[0]);
    EXPECT_EQ(root().size(), 2u);
}

TEST_F(Find, WithoutARequestCallbackNothingIsSearched) {
    plugin.FsInitW(7, nullptr, nullptr, nullptr);
    EXPECT_EQ(find(L"*.jpg"), FS_EXEC_OK);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(root().size(), 6u);
}

#ifndef _WIN32
// The host's progress, as the search reports it: the catalog just searched
// and the percent of catalogs done; 1 from the host aborts the search.
struct ProgressCall {
    std::wstring source;
    int percent;
};
std::vector<ProgressCall> progressCalls;
int progressAnswer = 0;

int WINAPI progressW(int, WCHAR* source, WCHAR*, int percent) {
    progressCalls.push_back({unitsText(source), percent});
    return progressAnswer;
}

// A catalog that takes longer than a second to arrive: a named pipe whose
// writer starts after 1.1 s. (It does not open: a pipe cannot be read twice.)
struct SlowCatalog {
    std::string path;
    std::thread writer;

    explicit SlowCatalog(const std::string& fifo) : path(fifo) {
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        writer = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            // Without a reader the open fails; five seconds at most, so that a
            // plug-in that never reads cannot hold the test up.
            for (int tries = 0; tries < 500; ++tries) {
                int descriptor = open(path.c_str(), O_WRONLY | O_NONBLOCK);
                if (descriptor >= 0) {
                    ssize_t written = write(descriptor, "<catalog/>", 10);
                    (void)written;
                    close(descriptor);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~SlowCatalog() { writer.join(); }
};

TEST_F(Find, ASearchLongerThanASecondShowsProgressAndStopsWhenAborted) {
    signal(SIGPIPE, SIG_IGN);
    for (int answer : {1, 0}) {
        SCOPED_TRACE(answer ? "aborted" : "not aborted");
        progressCalls.clear();
        progressAnswer = answer;
        std::wstring folder;
        {
            SlowCatalog slow(toUtf8(scratch.file(answer ? L"slow1" : L"slow2")));
            plugin.FsInitW(7, (void*)progressW, nullptr, (void*)requestW);
            plugin.configure(scratch.writeConfig(std::vector<CatalogLine>{{"Slow", slow.path}, {"Music", music}}));
            EXPECT_EQ(find(L"readme", &folder), answer ? FS_EXEC_OK : FS_EXEC_SYMLINK);
        }
        // Nothing shows before the first second has passed; then after each catalog.
        std::vector<int> percents;
        for (const ProgressCall& call : progressCalls) percents.push_back(call.percent);
        EXPECT_EQ(percents, answer ? std::vector<int>{50} : (std::vector<int>{50, 100}));
        ASSERT_FALSE(progressCalls.empty());
        EXPECT_EQ(progressCalls[0].source, L"/Slow");
        // The root without the pipe, which its listing would wait for.
        plugin.configure(scratch.writeConfig(std::vector<CatalogLine>{{"Music", music}}));
        EXPECT_EQ(root().size(), answer ? 3u : 4u);
    }
}

// On Linux the properties are a message: the list of catalogs, as from the
// root, and the results folder is none of them.
TEST_F(Find, PropertiesOfAResultsFolderTellTheCatalogs) {
    std::wstring folder;
    ASSERT_EQ(find(L"readme", &folder), FS_EXEC_SYMLINK);
    requests.clear();
    WCHAR name[MAX_PATH] = {0}, verb[16] = {0};
    const HostUnits hostName = hostPath(folder), hostVerb = hostText(L"properties");
    std::copy(hostName.begin(), hostName.end(), name);
    std::copy(hostVerb.begin(), hostVerb.end(), verb);
    EXPECT_EQ(plugin.FsExecuteFileW(nullptr, name, verb), FS_EXEC_OK);
    std::vector<std::wstring> shown = shownMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(L"Music = " + fromUtf8(music)), std::wstring::npos) << toUtf8(shown[0]);
    EXPECT_NE(shown[0].find(L"Photos = " + fromUtf8(photos)), std::wstring::npos) << toUtf8(shown[0]);
    EXPECT_EQ(shown[0].find(L"Found"), std::wstring::npos) << toUtf8(shown[0]);
}
#endif

TEST(FindLanguage, GermanTexts) {
    LanguageChoice german(true);
    requests.clear();
    answers.clear();
    ScratchDirectory scratch;
    Plugin plugin;
    ASSERT_TRUE(plugin.load());
    plugin.FsInitW(7, nullptr, nullptr, (void*)requestW);
    plugin.configure(scratch.writeConfig(std::vector<CatalogLine>{{"Fotos", scratch.write(L"photos.xml", PhotosCatalog)}}));
    Listing top = listAll(plugin, L"\\");
    ASSERT_EQ(top.records.size(), 3u);
    EXPECT_EQ(nameOf(top.records[1]), L"In Katalogen suchen");

    auto open = [&](const std::wstring& pattern, std::wstring* folder) {
        answers.push_back({true, pattern});
        WCHAR name[MAX_PATH] = {0}, verb[8] = {0};
        const HostUnits hostName = hostPath(L"\\In Katalogen suchen"), hostVerb = hostText(L"open");
        std::copy(hostName.begin(), hostName.end(), name);
        std::copy(hostVerb.begin(), hostVerb.end(), verb);
        int result = plugin.FsExecuteFileW(nullptr, name, verb);
        *folder = windowsStyle(unitsText(name));
        return result;
    };
    std::wstring folder;
    ASSERT_EQ(open(L"*.jpg", &folder), FS_EXEC_SYMLINK);
    EXPECT_EQ(folder, L"\\Gefunden (3) \u2026.jpg");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, L"In Katalogen suchen");
    EXPECT_NE(requests[0].text.find(L"Zu suchende Namen"), std::wstring::npos) << toUtf8(requests[0].text);
    Listing found = listAll(plugin, folder);
    ASSERT_EQ(found.records.size(), 1u);
    EXPECT_EQ(nameOf(found.records[0]), L"Fotos");

    ASSERT_EQ(open(L"*.flac", &folder), FS_EXEC_OK);
    std::vector<std::wstring> shown = shownMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(L"Kein Eintrag der Kataloge passt zu \"*.flac\"."), std::wstring::npos) << toUtf8(shown[0]);
}

}  // namespace
