// Catalog loading seen as a host sees it: the first listing of "\<name>"
// loads the catalog, a failing load gives -1 with the last error untouched,
// and unloading the library destroys exactly the loaded documents.
#include <gtest/gtest.h>

#include "loading_support.h"
#include "recorded_requests.h"

#ifndef _WIN32
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#endif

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

// The first bytes decide the form, whatever the file is called: every gzip
// header (each flag, two members) and every bzip2 block size goes through its
// filter; a file that only begins like one is read as text and does not
// open. The opening catalog's element is named after its form.
TEST_F(LoadingHostTest, EveryGzipAndBzip2FormOpensAndLookAlikesFail) {
    struct {
        const wchar_t* file;
        const wchar_t* opensAs;  // the catalog element's name; null: does not open
    } cases[] = {
        {L"form-gzip-text.xml.gz", L"gzip-text"},        {L"form-gzip-hcrc.xml.gz", L"gzip-hcrc"},
        {L"form-gzip-extra.xml.gz", L"gzip-extra"},      {L"form-gzip-name.xml.gz", L"gzip-name"},
        {L"form-gzip-comment.xml.gz", L"gzip-comment"},  {L"form-gzip-all.xml.gz", L"gzip-all"},
        {L"form-gzip-members.xml.gz", L"gzip-members"},  {L"gzip-named.xml.gz", L"gzip-named"},
        {L"form-gzip-reserved.xml.gz", nullptr},
        {L"form-bzip2-1.xml.bz2", L"bzip2-1"},           {L"form-bzip2-2.xml.bz2", L"bzip2-2"},
        {L"form-bzip2-3.xml.bz2", L"bzip2-3"},           {L"form-bzip2-4.xml.bz2", L"bzip2-4"},
        {L"form-bzip2-5.xml.bz2", L"bzip2-5"},           {L"form-bzip2-6.xml.bz2", L"bzip2-6"},
        {L"form-bzip2-7.xml.bz2", L"bzip2-7"},           {L"form-bzip2-8.xml.bz2", L"bzip2-8"},
        {L"form-bzip2-9.xml.bz2", L"bzip2-9"},
        {L"form-bzip2-0.xml.bz2", nullptr},              {L"form-bzip2-x.xml.bz2", nullptr},
        {L"form-plain.xml", L"plain-form"},
    };
    int copy = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(toUtf8(row.file));
        // Named as a plain file: the name has no say.
        start({{"Form", copyData(scratch, row.file, L"catalog " + std::to_wstring(++copy) + L".xml")}});
        Listing listing = listAll(plugin, L"\\Form");
        ASSERT_TRUE(listing.opened);
        ASSERT_FALSE(listing.records.empty());
        EXPECT_EQ(row.opensAs ? row.opensAs : NotOpening, nameOf(listing.records[0]));
    }
    EXPECT_TRUE(filtersStillRunning({}, 10).empty());
}

// Catalogs declared in a single-byte encoding list their names in UTF-16 as
// the encoding says; bytes it has no character for show as U+FFFD, on every
// platform alike. UTF-8 with no declaration, and an encoding that is not
// converted, list as UTF-8.
TEST_F(LoadingHostTest, NamesOfADeclaredSingleByteEncodingListRight) {
    struct {
        const wchar_t* file;
        const wchar_t* name;
    } cases[] = {
        {L"encoding-ISO-8859-1.xml", L"Caf\u00E9 M\u00FCller \u00F1 \u00DF"},
        {L"encoding-iso-8859-2.xml", L"\u0141\u00F3d\u017A \u017Dlu\u0165ou\u010Dk\u00FD k\u016F\u0148"},
        {L"encoding-ISO-8859-7.xml", L"\u0391\u03B8\u03AE\u03BD\u03B1 \u0395\u03BB\u03BB\u03AC\u03B4\u03B1"},
        {L"encoding-ISO-8859-15.xml", L"\u20ACuro \u0152uvre \u0160\u0161 \u017D\u017E"},
        {L"encoding-windows-1251.xml", L"\u041C\u043E\u0441\u043A\u0432\u0430 \u0401\u0451"},
        {L"encoding-windows-1252.xml", L"\u20AC \u201Cq\u201D \u0152 \uFFFD"},
        {L"encoding-Latin2.xml", L"\u0141\u00F3d\u017A"},
        {L"encoding-CP1252.xml", L"\u20AC"},
        {L"encoding-US-ASCII.xml", L"ascii \uFFFD"},
        {L"encoding-none.xml", L"\u00DCn\u00EFc\u00F8d\u00E9 \u65E5\u672C"},
        {L"encoding-KOI8-R.xml", L"\u041F\u0440\u0438\u0432\u0435\u0442"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(toUtf8(row.file));
        start({{"Encoded", copyData(scratch, row.file)}});
        Listing listing = listAll(plugin, L"\\Encoded\\encoded\\Disc");
        ASSERT_TRUE(listing.opened);
        ASSERT_EQ(1u, listing.records.size());
        EXPECT_EQ(row.name, nameOf(listing.records[0]));
    }
}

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
           {"Broken", toUtf8(dataFile(L"form-gzip-reserved.xml.gz"))},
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

// A load through a filter reads the pipe while the filter writes it.
// Whichever side ends first (the filter with a failure, the
// reader with an error while the filter still writes, or both at the end of
// a good stream), the load gives its result (a failure lists the one entry
// that says so) and then leaves no thread, no handle and no filter behind,
// load after load. A good stream arrives whole and in order: every file of
// the catalog is listed, in the order written (the first time).
struct EarlyEndCase {
    const wchar_t* file;
    const wchar_t* catalog;  // the top-level name when it loads, else null
};
const EarlyEndCase earlyEndCases[] = {
    {L"big.xml.gz", L"big-gzip"},
    {L"big.xml.bz2", L"big-bzip2"},
    {L"big-cut.xml.gz", nullptr},           // the filter fails halfway
    {L"big-cut.xml.bz2", nullptr},
    {L"big-broken.xml.gz", nullptr},        // the reader fails in its first chunk
    {L"big-broken-late.xml.gz", nullptr},   // the reader fails halfway, the filter still writing
    {L"big-broken-late.xml.bz2", nullptr},
};

// The 60,000 files of a big catalog, in the order make_catalogs.py writes them.
void expectEveryFile(Plugin& plugin, const std::wstring& media) {
    Listing files = listAll(plugin, media);
    ASSERT_EQ(60000u, files.records.size());
    for (size_t index = 0; index < files.records.size(); index += 997) {
        wchar_t name[32];
        swprintf(name, 32, L"file %06u.txt", (unsigned)index);
        ASSERT_EQ(name, nameOf(files.records[index]));
    }
}

void loadEveryEarlyEndCase(ScratchDirectory& scratch, int round) {
    for (const EarlyEndCase& row : earlyEndCases) {
        SCOPED_TRACE(toUtf8(row.file) + ", round " + std::to_string(round));
        Plugin plugin;
        ASSERT_TRUE(plugin.load());
        plugin.start(scratch.writeConfig(std::vector<CatalogLine>{{"C", toUtf8(dataFile(row.file))}}));
        Listing top = listAll(plugin, L"\\C");
        ASSERT_TRUE(top.opened);
        ASSERT_FALSE(top.records.empty());
        if (!row.catalog) {
            EXPECT_EQ(NotOpening, nameOf(top.records[0]));
        } else {
            ASSERT_EQ(row.catalog, nameOf(top.records[0]));
            // A listing of every file takes seconds under Wine: once is enough.
            if (round == 0) expectEveryFile(plugin, std::wstring(L"\\C\\") + row.catalog + L"\\Disc 1");
        }
        plugin.unload();
    }
}

TEST_F(LoadingHostTest, FilterLoadsEndingEitherWayLeaveNoThreadHandleOrFilter) {
    plugin.unload();
    loadEveryEarlyEndCase(scratch, 0);  // the first loads may keep what stays, such as loaded libraries
    ASSERT_TRUE(filtersStillRunning({}, 10).empty());
    DWORD threads = processThreadCount();
    DWORD handles = processHandleCount();
    ASSERT_GT(threads, 0u);
    for (int round = 1; round <= 3; ++round) loadEveryEarlyEndCase(scratch, round);
    EXPECT_TRUE(filtersStillRunning({}, 10).empty());
    EXPECT_EQ(threads, processThreadCount());
    EXPECT_LE(processHandleCount(), handles);
}

#ifndef _WIN32
// A file of the filter's name that may not be run is no filter: the search
// goes on to PATH.
TEST_F(LoadingHostTest, AFilterThatCannotRunIsPassedOver) {
    plugin.unload();
    ScratchDirectory installed;
    ASSERT_NO_FATAL_FAILURE(installPlugin(installed.path, true));
    for (const std::wstring& program : filterProgramNames())
        ASSERT_EQ(0, chmod(toUtf8(installed.file(program)).c_str(), 0644));
    Plugin beside;
    ASSERT_TRUE(beside.loadFrom(loaderPath(installed.file(pluginFileName())).c_str()));
    beside.start(scratch.writeConfig(std::vector<CatalogLine>{
        {"Gzip", toUtf8(dataFile(L"gzip.xml.gz"))}, {"Bzip2", toUtf8(dataFile(L"bzip2.xml.bz2"))}}));
    EXPECT_EQ(L"gzip", firstName(beside, L"\\Gzip"));
    EXPECT_EQ(L"bzip2", firstName(beside, L"\\Bzip2"));
    beside.unload();
    filtersStillRunning({}, 10);
}

// A host that ignores SIGCHLD has its children reaped by the system, so
// there is none left to wait for: the load does not sit out the second the
// plug-in gives a filter to end. Three loads take well under one deadline.
TEST_F(LoadingHostTest, AHostIgnoringChildSignalsIsNotHeldUp) {
    start({{"A", toUtf8(dataFile(L"gzip.xml.gz"))},
           {"B", toUtf8(dataFile(L"gzip.xml.gz"))},
           {"C", toUtf8(dataFile(L"gzip.xml.gz"))}});
    struct sigaction ignore = {}, saved = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(0, sigaction(SIGCHLD, &ignore, &saved));
    timespec begin, end;
    clock_gettime(CLOCK_MONOTONIC, &begin);
    std::wstring names[3];
    for (int i = 0; i < 3; ++i) names[i] = firstName(plugin, std::wstring(L"\\") + (wchar_t)(L'A' + i));
    clock_gettime(CLOCK_MONOTONIC, &end);
    sigaction(SIGCHLD, &saved, nullptr);
    double seconds = (double)(end.tv_sec - begin.tv_sec) + (end.tv_nsec - begin.tv_nsec) / 1e9;
    for (const std::wstring& name : names) EXPECT_EQ(L"gzip", name);
    EXPECT_LT(seconds, 0.9) << "three gzip loads took " << seconds << " s";
}

// The mapped size of this process, from the kernel's own count.
size_t mappedBytes() {
    unsigned long pages = 0;
    FILE* status = fopen("/proc/self/statm", "r");
    if (status) {
        if (fscanf(status, "%lu", &pages) != 1) pages = 0;
        fclose(status);
    }
    return pages * (size_t)sysconf(_SC_PAGESIZE);
}

// Every chunk of a document's memory goes back to the system with it: a
// catalog over 4 MiB, loaded and released twenty times, leaves the mapped
// size where the first time left it (one load maps several times the file).
TEST_F(LoadingHostTest, ReleasingACatalogUnmapsAllItsMemory) {
#if defined(__SANITIZE_ADDRESS__)
    // Its quarantine keeps every freed block of malloc mapped for a while, the
    // load's read buffers among them; the plain Linux build runs this count.
    GTEST_SKIP() << "AddressSanitizer keeps freed blocks mapped";
#endif
    plugin.unload();
    const std::string big = toUtf8(dataFile(L"big.xml"));
    size_t afterFirst = 0;
    for (int round = 0; round <= 20; ++round) {
        ASSERT_TRUE(plugin.load());
        start({{"Big", big}});
        ASSERT_EQ(L"big", firstName(plugin, L"\\Big")) << "round " << round;
        plugin.unload();
        if (round == 0) afterFirst = mappedBytes();
    }
    ASSERT_NE(0u, afterFirst);
    EXPECT_LT(mappedBytes(), afterFirst + (4u << 20)) << "first " << afterFirst;
}
#endif

}  // namespace
