// Catalog loading seen as a host sees it: the first listing of "\<name>"
// loads the catalog, a failing load gives -1 with the last error untouched,
// and unloading the library destroys exactly the loaded documents.
#include <gtest/gtest.h>

#include "loading_support.h"
#include "recorded_requests.h"

namespace {

struct LoadingHostTest : testing::Test {
    ScratchDirectory scratch;
    ProgramPath programPath{filterDirectory()};
    Plugin plugin;

    void SetUp() override { ASSERT_TRUE(plugin.load()); }
    void start(const std::vector<CatalogLine>& catalogs) { plugin.start(scratch.writeConfig(catalogs)); }
};

// The record of the first entry under "\<name>", the top-level catalog element.
std::wstring firstName(Plugin& plugin, const std::wstring& path) {
    Listing listing = listAll(plugin, path);
    return listing.opened ? nameOf(listing.records[0]) : L"<none>";
}

TEST_F(LoadingHostTest, FirstListingLoadsPlainGzipAndBzip2Catalogs) {
    start({{"Plain", copyData(scratch, L"plain.xml")},
           {"Gzip", copyData(scratch, L"gzip.xml.gz")},
           {"Bzip2", copyData(scratch, L"bzip2.xml.bz2")}});
    EXPECT_EQ(L"plain", firstName(plugin, L"\\Plain"));
    EXPECT_EQ(L"gzip", firstName(plugin, L"\\Gzip"));
    EXPECT_EQ(L"bzip2", firstName(plugin, L"\\Bzip2"));
    // The filters have ended and left nothing behind.
    EXPECT_TRUE(filtersStillRunning({}, 10).empty());
    // Loaded catalogs hold no file and are browsed from memory from now on.
    for (const wchar_t* name : {L"plain.xml", L"gzip.xml.gz", L"bzip2.xml.bz2"}) {
        SCOPED_TRACE(toUtf8(name));
        EXPECT_TRUE(removeFile(scratch.file(name)));
    }
    EXPECT_EQ(L"plain", firstName(plugin, L"\\Plain"));
    EXPECT_EQ(L"gzip", firstName(plugin, L"\\Gzip"));
    EXPECT_EQ(L"bzip2", firstName(plugin, L"\\Bzip2"));
}

// Units from `first` on, as make_catalogs.py writes its CJK names.
std::wstring cjk(wchar_t first, int count) {
    std::wstring text;
    for (int index = 0; index < count; ++index) text += (wchar_t)(first + index);
    return text;
}

struct ListedEntry {
    std::wstring name;
    bool directory;
    uint64_t size;
};

void expectListing(Plugin& plugin, const std::wstring& path, const std::vector<ListedEntry>& expected) {
    SCOPED_TRACE(toUtf8(path));
    Listing listing = listAll(plugin, path);
    ASSERT_TRUE(listing.opened);
    ASSERT_EQ(expected.size(), listing.records.size());
    for (size_t index = 0; index < expected.size(); ++index) {
        const WIN32_FIND_DATAW& record = listing.records[index];
        SCOPED_TRACE(toUtf8(expected[index].name));
        EXPECT_EQ(expected[index].name, nameOf(record));
        EXPECT_EQ(expected[index].directory ? (DWORD)FILE_ATTRIBUTE_DIRECTORY : 0u, record.dwFileAttributes);
        EXPECT_EQ(expected[index].size, sizeOf(record));
    }
}

// A catalog as disc-cataloguing programs write it (make_catalogs.py): its
// thumbnails, archive lists and file contents are passed over, every entry is
// listed with its size, and a directory of 255 CJK characters is entered by
// its path, which is longer than MAX_PATH.
TEST_F(LoadingHostTest, CatalogsAsCataloguingProgramsWriteThemListEveryEntry) {
    start({{"Plain", copyData(scratch, L"cataloguer.xml")}, {"Gzip", copyData(scratch, L"cataloguer.xml.gz")}});
    const std::wstring longDirectory = cjk(0x4E00, 255);
    for (const wchar_t* name : {L"\\Plain", L"\\Gzip"}) {
        std::wstring catalog = std::wstring(name) + L"\\Photo discs";
        expectListing(plugin, name, {{L"Photo discs", true, 0}});
        expectListing(plugin, catalog, {{L"Holiday 2011", true, 0}, {L"Backup", true, 0}});
        expectListing(plugin, catalog + L"\\Holiday 2011",
                      {{L"IMG_0001.png", false, 4692251648ull},
                       {L"IMG_0002.jpg", false, 716800},
                       {L"archive.zip", false, 1536},
                       {L"readme.nfo", false, 512},
                       {L"song.mp3", false, 3355443},
                       {L"disc.img", false, 2199023255552ull},
                       {longDirectory, true, 0}});
        expectListing(plugin, catalog + L"\\Holiday 2011\\" + longDirectory,
                      {{cjk(0x5000, 251) + L".txt", false, 1023}});
        expectListing(plugin, catalog + L"\\Backup", {{L"empty.txt", false, 0}});
    }
}

// The one entry of a catalog that does not open, in the interface's language.
const wchar_t NotOpening[] = L"This catalog does not open";
const wchar_t GermanNotOpening[] = L"Dieser Katalog l\u00e4sst sich nicht \u00f6ffnen";

// "open" on `path` (written the Windows way) with the recording callback.
int openEntry(Plugin& plugin, const std::wstring& path) {
    HostUnits name = hostPath(path), verb = hostText(L"open");
    name.resize(1024, 0);
    verb.push_back(0);
    return plugin.FsExecuteFileW(nullptr, &name[0], &verb[0]);
}

bool contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

// A catalog that does not open lists one read-only file that says so, size
// 0 and no time, with the caller's last error untouched; nothing lies below
// it. "open" on it tells the catalog's name and file, why in the words of
// vexal1-host --check, and the command that tells more.
TEST_F(LoadingHostTest, ACatalogThatDoesNotOpenSaysSo) {
    ScratchDirectory empty;
    const std::string missing = toUtf8(scratch.file(L"missing.xml"));
    const struct {
        const char* name;
        std::string path;
        std::wstring finding;  // what went wrong, as the message says it
    } cases[] = {
        {"Missing", missing, L"the file cannot be opened for reading: the file does not exist"},
        {"Empty", scratch.write(L"empty.xml", ""),
         L"reader: stopped at the end of the text, byte offset 0 (line 1, column 1): the text is empty"},
        {"Mismatch", scratch.write(L"mismatch.xml", "<catalog name=\"a\">\n  <media name=\"b\"></catalog>\n"),
         L"reader: stopped at byte offset 46 (line 2, column 28): an end tag does not match the open element "
         L"<media>"},
        {"Cut", toUtf8(dataFile(L"gzip-cut.xml.gz")),
         L"the compressed data is damaged or cut off, as the filter reports: gunzip: stdin: unexpected end of file"},
        {"Corrupt", toUtf8(dataFile(L"gzip-corrupt.xml.gz")),
         L"the compressed data is damaged or cut off, as the filter reports: gunzip: "},
    };
    std::vector<CatalogLine> lines;
    for (const auto& row : cases) lines.push_back({row.name, row.path});
    start(lines);
    plugin.FsInitW(7, nullptr, nullptr, (void*)requestW);
    for (bool german : {false, true}) {
        LanguageChoice language(german);
        const std::wstring entry = german ? GermanNotOpening : NotOpening;
        for (const auto& row : cases) {
            SCOPED_TRACE(std::string(row.name) + (german ? " in German" : ""));
            const std::wstring folder = L"\\" + fromUtf8(row.name);
            Listing listing = listAll(plugin, folder);
            ASSERT_TRUE(listing.opened);
            EXPECT_HOST_ERROR(listing.firstError, 0xdeadbeefu);
            ASSERT_EQ(1u, listing.records.size());
            const WIN32_FIND_DATAW& record = listing.records[0];
            EXPECT_EQ(entry, nameOf(record));
            EXPECT_EQ((DWORD)FILE_ATTRIBUTE_READONLY, record.dwFileAttributes);
            EXPECT_EQ(0u, sizeOf(record));
            EXPECT_EQ(0xFFFFFFFEu, record.ftLastWriteTime.dwLowDateTime);
            EXPECT_EQ(0xFFFFFFFFu, record.ftLastWriteTime.dwHighDateTime);
            EXPECT_HOST_ERROR(listing.endError, ERROR_NO_MORE_FILES);
            EXPECT_FALSE(listAll(plugin, folder + L"\\" + entry).opened);

            requests.clear();
            EXPECT_EQ(0, openEntry(plugin, folder + L"\\" + entry));
            ASSERT_EQ(1u, requests.size());
            EXPECT_EQ(8, requests[0].type);
            const std::wstring& text = requests[0].text;
            const std::wstring path = fromUtf8(row.path);
            EXPECT_EQ(0u, text.find(german ? L"Der Katalog \u201e" + fromUtf8(row.name) + L"\u201c l\u00e4sst sich nicht"
                                           : L"The catalog \"" + fromUtf8(row.name) + L"\" does not open."))
                << toUtf8(text);
            EXPECT_TRUE(contains(text, L"\n" + std::wstring(german ? L"Datei: " : L"File: ") + path + L"\n"))
                << toUtf8(text);
            EXPECT_TRUE(contains(text, std::wstring(german ? L"Fehler: " : L"What went wrong: ") + row.finding))
                << toUtf8(text);
            EXPECT_TRUE(contains(text, L"\nvexal1-host --check \"" + path + L"\"")) << toUtf8(text);
        }
    }
    // The one entry's name in either language opens the message; another
    // name in the folder is a file with nothing to open.
    requests.clear();
    EXPECT_EQ(0, openEntry(plugin, L"\\Missing\\" + std::wstring(GermanNotOpening)));
    EXPECT_EQ(1u, requests.size());
    EXPECT_EQ(0, openEntry(plugin, L"\\Missing\\other.txt"));
    EXPECT_EQ(1u, requests.size());
    // A filter that cannot be found is told too.
    ProgramPath nowhere(empty.path);
    start({{"NoFilter", toUtf8(dataFile(L"gzip.xml.gz"))}});
    plugin.FsInitW(7, nullptr, nullptr, (void*)requestW);
    EXPECT_EQ(std::vector<std::wstring>{NotOpening}, [&] {
        std::vector<std::wstring> names;
        for (const WIN32_FIND_DATAW& record : listAll(plugin, L"\\NoFilter").records) names.push_back(nameOf(record));
        return names;
    }());
    requests.clear();
    EXPECT_EQ(0, openEntry(plugin, L"\\NoFilter\\" + std::wstring(NotOpening)));
    ASSERT_EQ(1u, requests.size());
    EXPECT_TRUE(contains(requests[0].text, L"filter program: gunzip")) << toUtf8(requests[0].text);
    EXPECT_TRUE(contains(requests[0].text, L" is not found or cannot be started")) << toUtf8(requests[0].text);
    EXPECT_TRUE(filtersStillRunning({}, 10).empty());
}

// A failed load is tried again once the file's size or time has changed,
// and then it opens without a restart; before that, the file is not read.
TEST_F(LoadingHostTest, AMendedCatalogOpensAtTheNextListing) {
    const std::string path = scratch.write(L"mended.xml", "<catalog name=\"old\">");
    start({{"Mended", path}});
    EXPECT_EQ(NotOpening, firstName(plugin, L"\\Mended"));
    EXPECT_EQ(NotOpening, firstName(plugin, L"\\Mended"));
    scratch.write(L"mended.xml", "<catalog name=\"new\"/>");
    EXPECT_EQ(L"new", firstName(plugin, L"\\Mended"));
    // A missing file that appears.
    const std::wstring later = scratch.file(L"later.xml");
    start({{"Later", toUtf8(later)}});
    EXPECT_EQ(NotOpening, firstName(plugin, L"\\Later"));
    scratch.write(L"later.xml", "<catalog name=\"later\"/>");
    EXPECT_EQ(L"later", firstName(plugin, L"\\Later"));
    // Same size, only the time changes.
    const std::string same = scratch.write(L"same.xml", "<catalog name=\"abc\"><");
    start({{"Same", same}});
    EXPECT_EQ(NotOpening, firstName(plugin, L"\\Same"));
    const std::wstring sameFile = scratch.file(L"same.xml");
    FILETIME written = fileWriteTimeOf(sameFile);
    scratch.write(L"same.xml", "<catalog name=\"xyz\"/>");
    setFileWriteTime(sameFile, written);
    EXPECT_EQ(NotOpening, firstName(plugin, L"\\Same")) << "the file's stamp has not changed";
    written.dwHighDateTime += 1;
    setFileWriteTime(sameFile, written);
    EXPECT_EQ(L"xyz", firstName(plugin, L"\\Same"));
}

// Copies the DLL and, when `withFilters`, every program of the filter
// directory into `directory`, as a user installs the plug-in.
void installPlugin(const std::wstring& directory, bool withFilters) {
    ASSERT_TRUE(copyProgram(pluginPath(), directory, pluginFileName()));
    if (!withFilters) return;
    std::vector<std::wstring> programs = filterProgramNames();
    ASSERT_FALSE(programs.empty());
    for (const std::wstring& program : programs)
        ASSERT_TRUE(copyProgram(filterDirectory() + program, directory, program));
}

// The filters that come with the plug-in lie in its own folder: they are
// found there, with the host program elsewhere and PATH holding none.
TEST_F(LoadingHostTest, FiltersAreFoundInThePluginsOwnFolder) {
    plugin.unload();
    ScratchDirectory empty;
    ProgramPath nowhere(empty.path);
    for (bool withFilters : {true, false}) {
        SCOPED_TRACE(withFilters ? "filters beside the plug-in" : "no filters beside the plug-in");
        ScratchDirectory installed;
        ASSERT_NO_FATAL_FAILURE(installPlugin(installed.path, withFilters));
        Plugin beside;
        ASSERT_TRUE(beside.loadFrom(loaderPath(installed.file(pluginFileName())).c_str()));
        beside.start(scratch.writeConfig(std::vector<CatalogLine>{
            {"Gzip", toUtf8(dataFile(L"gzip.xml.gz"))}, {"Bzip2", toUtf8(dataFile(L"bzip2.xml.bz2"))}}));
        EXPECT_EQ(withFilters ? L"gzip" : NotOpening, firstName(beside, L"\\Gzip"));
        EXPECT_EQ(withFilters ? L"bzip2" : NotOpening, firstName(beside, L"\\Bzip2"));
        beside.unload();
        filtersStillRunning({}, 10);  // they hold their own copies until they have gone
    }
}

TEST_F(LoadingHostTest, UnloadDestroysExactlyTheLoadedDocuments) {
    if (const char* why = processHeapCountUnavailable()) GTEST_SKIP() << why;
    plugin.unload();
    DWORD heapsWithout = processHeapCount();
    ASSERT_TRUE(plugin.load());
    start({{"A", copyData(scratch, L"plain.xml")},
           {"Broken", toUtf8(dataFile(L"gzip-named.xml.gz"))},
           {"B", copyData(scratch, L"gzip.xml.gz")},
           {"C", copyData(scratch, L"bzip2.xml.bz2")},
           {"Unused", copyData(scratch, L"plain.xml", L"unused.xml")}});
    DWORD heapsLoaded = processHeapCount();
    for (const wchar_t* path : {L"\\A", L"\\Broken", L"\\B", L"\\C", L"\\A"}) listAll(plugin, path);
    EXPECT_EQ(heapsLoaded + 3, processHeapCount());
    plugin.unload();
    EXPECT_EQ(heapsWithout, processHeapCount());

    // Unloading when nothing was loaded releases nothing.
    ASSERT_TRUE(plugin.load());
    start({{"A", copyData(scratch, L"plain.xml")}});
    plugin.unload();
    EXPECT_EQ(heapsWithout, processHeapCount());
}

}  // namespace
