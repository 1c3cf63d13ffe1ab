// Catalog loading seen as a host sees it: the first listing of "\<name>"
// loads the catalog, a failing load gives -1 with the last error untouched,
// and unloading the library destroys exactly the loaded documents.
#include <gtest/gtest.h>

#include "loading_support.h"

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

// The first bytes decide the form, whatever the file is called: every gzip
// header (each flag, two members) and every bzip2 block size goes through its
// filter; a file that only begins like one is read as text and fails. The
// opening catalog's element is named after its form.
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
        EXPECT_EQ(row.opensAs != nullptr, listing.opened);
        if (row.opensAs && listing.opened) EXPECT_EQ(row.opensAs, nameOf(listing.records[0]));
        if (!row.opensAs) EXPECT_HOST_ERROR(listing.firstError, 0xdeadbeefu);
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

TEST_F(LoadingHostTest, FailingLoadGivesInvalidHandleWithoutLastError) {
    ScratchDirectory empty;
    start({{"Missing", toUtf8(scratch.file(L"missing.xml"))},
           {"Empty", scratch.write(L"empty.xml", "")},
           {"Reserved", toUtf8(dataFile(L"form-gzip-reserved.xml.gz"))},
           {"Zero", toUtf8(dataFile(L"form-bzip2-0.xml.bz2"))},
           {"Corrupt", toUtf8(dataFile(L"gzip-corrupt.xml.gz"))},
           {"NoFilter", toUtf8(dataFile(L"gzip.xml.gz"))}});
    ProgramPath nowhere(empty.path);
    for (const wchar_t* path : {L"\\Missing", L"\\Empty", L"\\Reserved", L"\\Zero", L"\\Corrupt", L"\\NoFilter"}) {
        SCOPED_TRACE(toUtf8(path));
        for (int attempt = 0; attempt < 2; ++attempt) {
            Listing listing = listAll(plugin, path);
            EXPECT_FALSE(listing.opened) << "attempt " << attempt;
            EXPECT_HOST_ERROR(listing.firstError, 0xdeadbeefu) << "attempt " << attempt;
        }
    }
    EXPECT_TRUE(filtersStillRunning({}, 10).empty());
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
        EXPECT_EQ(withFilters ? L"gzip" : L"<none>", firstName(beside, L"\\Gzip"));
        EXPECT_EQ(withFilters ? L"bzip2" : L"<none>", firstName(beside, L"\\Bzip2"));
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
