// ensureLoaded and release, called directly on catalog entries, with the real
// filter programs found through PATH.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <utility>

#include "catalog/catalog_loading.h"
#include "catalog/catalog_table.h"
#include "loading_support.h"
#include "memory_squeeze.h"
#include "xml/xml_document.h"

namespace {

// The `name` of the top-level catalog element, or "" when there is none.
std::string catalogName(const CatalogEntry& entry) {
    if (!entry.document) return "";
    for (XmlNode* node = entry.document->root->firstChild; node; node = node->next) {
        if (node->type != Element || strcmp(node->name, "catalog") != 0) continue;
        XmlNode* name = node->findChild(Attribute, "name");
        return name && name->value ? name->value : "";
    }
    return "";
}

struct LoadingTest : testing::Test {
    ScratchDirectory scratch;
    ProgramPath programPath{filterDirectory()};
    CatalogEntry entry;

    void SetUp() override { memset(&entry, 0, sizeof entry); }
    void TearDown() override { release(entry); }

    void setPath(const std::string& path) { lstrcpynA(entry.path, path.c_str(), sizeof entry.path); }
    // ensureLoaded with a poisoned last error, which it must leave alone;
    // `step` tells apart the loads of a test that makes several.
    bool load(const char* step = "") {
        SCOPED_TRACE(step);
        SetLastError(0xdeadbeef);
        bool loaded = ensureLoaded(entry);
        EXPECT_EQ(0xdeadbeefu, GetLastError());
        return loaded;
    }
};

struct FormCase {
    const wchar_t* file;
    uint32_t header;
    bool loads;
    const char* name;  // the catalog element's name when it loads
};

// The first four bytes decide, as whole words; the generated files carry the
// forms that their names say.
const FormCase formCases[] = {
    {L"plain.xml", 0x6D783F3C, true, "plain"},
    {L"gzip.xml.gz", 0x00088B1Fu, true, "gzip"},
    {L"bzip2.xml.bz2", 0x31685A42u, true, "bzip2"},
    {L"big.xml", 0x6D783F3C, true, "big"},
    {L"big.xml.gz", 0x00088B1Fu, true, "big-gzip"},
    {L"big.xml.bz2", 0x31685A42u, true, "big-bzip2"},
    {L"gzip-named.xml.gz", 0x08088B1F, true, "gzip-named"},  // flag byte 8: a stored name
    {L"bzip2-9.xml.bz2", 0x39685A42, true, "bzip2-9"},       // "BZh9": block size 9
    {L"form-gzip-reserved.xml.gz", 0x20088B1F, false, ""},   // a reserved flag: read as text
    {L"form-bzip2-0.xml.bz2", 0x30685A42, false, ""},        // "BZh0": read as text
    {L"gzip-corrupt.xml.gz", 0x00088B1Fu, false, ""},
    {L"bzip2-corrupt.xml.bz2", 0x31685A42u, false, ""},
    {L"gzip-cut.xml.gz", 0x00088B1Fu, false, ""},
};

TEST_F(LoadingTest, FormsAreChosenByTheFirstFourBytes) {
    for (const FormCase& form : formCases) {
        SCOPED_TRACE(toUtf8(form.file));
        memset(&entry, 0, sizeof entry);
        setPath(toUtf8(dataFile(form.file)));
        EXPECT_EQ(form.loads, load());
        EXPECT_EQ(form.header, entry.header);
        EXPECT_EQ(form.name, catalogName(entry));
        EXPECT_EQ(form.loads, entry.document != nullptr);
        release(entry);
    }
}

TEST_F(LoadingTest, ShortAndMissingFilesFail) {
    struct {
        const char* row;
        std::string bytes;
        uint32_t header;  // what a first attempt reads
    } cases[] = {
        {"empty", "", 0},
        {"one byte", "<", 0x3C},
        {"two bytes", "<a", 0x613C},
        {"three bytes", "<a/", 0x2F613C},
        {"gzip magic only", "\x1F\x8B\x08", 0x088B1F},
    };
    for (auto& item : cases) {
        SCOPED_TRACE(item.row);
        memset(&entry, 0, sizeof entry);
        setPath(scratch.write(L"short.xml", item.bytes));
        EXPECT_FALSE(load());
        EXPECT_EQ(item.header, entry.header);
        EXPECT_EQ(nullptr, entry.document);
    }
    memset(&entry, 0, sizeof entry);
    setPath(toUtf8(scratch.file(L"missing.xml")));
    EXPECT_FALSE(load("missing"));
    setPath(toUtf8(scratch.path));
    EXPECT_FALSE(load("directory"));
    EXPECT_EQ(0u, entry.header);
}

TEST_F(LoadingTest, LoadedCatalogIsNotReadAgainAndHoldsNoFile) {
    for (const wchar_t* name : {L"plain.xml", L"gzip.xml.gz", L"bzip2.xml.bz2"}) {
        SCOPED_TRACE(toUtf8(name));
        memset(&entry, 0, sizeof entry);
        setPath(copyData(scratch, name));
        ASSERT_TRUE(load());
        XmlDocument* document = entry.document;
        // A filter may still be on its way out, holding its copy of the file.
        filtersStillRunning({}, 10);
        EXPECT_TRUE(nobodyHoldsFile(scratch.file(name)));
        ASSERT_TRUE(DeleteFileW(scratch.file(name).c_str()));
        EXPECT_TRUE(load());
        EXPECT_EQ(document, entry.document);
        release(entry);
    }
}

TEST_F(LoadingTest, FailedLoadKeepsNothingAndTheNextAccessTriesAgain) {
    setPath(scratch.write(L"catalog.xml", "<catalog name=\"x\"><media>"));
    EXPECT_FALSE(load("cut off"));
    EXPECT_EQ(nullptr, entry.document);
    EXPECT_TRUE(nobodyHoldsFile(scratch.file(L"catalog.xml")));
    scratch.write(L"catalog.xml", "<catalog name=\"mended\"></catalog>");
    EXPECT_TRUE(load("mended"));
    EXPECT_EQ("mended", catalogName(entry));
}

TEST_F(LoadingTest, MissingFilterFailsOnEveryAccessUntilItIsThere) {
    ScratchDirectory empty;
    for (const wchar_t* name : {L"gzip.xml.gz", L"bzip2.xml.bz2"}) {
        SCOPED_TRACE(toUtf8(name));
        memset(&entry, 0, sizeof entry);
        setPath(toUtf8(dataFile(name)));
        {
            ProgramPath nowhere(empty.path);
            EXPECT_FALSE(load());
            EXPECT_FALSE(load());
            EXPECT_EQ(nullptr, entry.document);
        }
        EXPECT_TRUE(load());
        release(entry);
    }
}

// The probe, started as the filter, reports its command line as the catalog's
// name: it must be the bare program name, with no path and no arguments.
TEST_F(LoadingTest, FilterGetsTheBareProgramNameAsCommandLine) {
    ASSERT_TRUE(copyProgram(testFilterDirectory() + L"probe.exe", scratch.path, L"gunzip.exe"));
    ASSERT_TRUE(copyProgram(testFilterDirectory() + L"probe.exe", scratch.path, L"bunzip2.exe"));
    ProgramPath probes(scratch.path);
    setPath(toUtf8(dataFile(L"gzip.xml.gz")));
    EXPECT_TRUE(load("gunzip"));
    EXPECT_EQ("gunzip", catalogName(entry));
    release(entry);
    setPath(toUtf8(dataFile(L"bzip2.xml.bz2")));
    EXPECT_TRUE(load("bunzip2"));
    EXPECT_EQ("bunzip2", catalogName(entry));
}

// A program of the filter's name in the current directory (a folder the user
// happened to open) is never started.
TEST_F(LoadingTest, CurrentDirectoryIsNotSearchedForTheFilter) {
    ScratchDirectory current, empty;
    ASSERT_TRUE(copyProgram(testFilterDirectory() + L"probe.exe", current.path, L"gunzip.exe"));
    CurrentDirectory inside(current.path);
    setPath(toUtf8(dataFile(L"gzip.xml.gz")));
    {
        ProgramPath nowhere(empty.path);
        EXPECT_FALSE(load("only in the current directory"));
    }
    EXPECT_TRUE(load("also on PATH"));
    EXPECT_EQ("gzip", catalogName(entry));
    Sleep(200);  // a probe, had one started, would have left its marker by now
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(current.file(L"probe-ran.txt").c_str()));
}

// Under Wine an empty element of PATH (";D", "D;;D") makes SearchPathW look in
// the current directory; a trailing ";" does not. The filter's search path
// leaves empty elements out, so a program of the filter's name lying in the
// current directory never starts, whether the filter is found elsewhere or not.
TEST_F(LoadingTest, EmptyPathElementsDoNotSearchTheCurrentDirectory) {
    ScratchDirectory current, empty;
    ASSERT_TRUE(copyProgram(testFilterDirectory() + L"probe.exe", current.path, L"gunzip.exe"));
    CurrentDirectory inside(current.path);
    setPath(toUtf8(dataFile(L"gzip.xml.gz")));
    const std::wstring folder = empty.path, filters = filterDirectory();
    struct {
        std::wstring path;
        const char* name;  // the catalog's name when the real gunzip.exe is found
    } rows[] = {
        {L";" + folder, ""},
        {folder + L";;" + folder, ""},
        {L";" + filters, "gzip"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(toUtf8(row.path));
        ProgramPath path(row.path);
        WCHAR* search = os::filterSearchPath(nullptr);
        ASSERT_NE(nullptr, search);
        std::wstring elements = L";" + std::wstring(search) + L";";
        free(search);
        EXPECT_EQ(std::wstring::npos, elements.find(L";;"));
        EXPECT_EQ(row.name[0] != 0, load());
        EXPECT_EQ(row.name, catalogName(entry));
        release(entry);
        Sleep(200);  // a probe, had one started, would have left its marker by now
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(current.file(L"probe-ran.txt").c_str()));
        DeleteFileW(current.file(L"probe-ran.txt").c_str());  // so that each row shows its own
    }
}

// Relative elements of PATH (".", "sub", "\\sub", "C:sub") name the current
// directory or folders below it, wherever the user happens to be: a program
// of the filter's name in either is never started, whether the filter is
// found elsewhere or not, and the search path holds no such element.
TEST_F(LoadingTest, RelativePathElementsDoNotSearchTheCurrentDirectory) {
    ScratchDirectory current, empty;
    ASSERT_TRUE(CreateDirectoryW(current.file(L"sub").c_str(), nullptr));
    ASSERT_TRUE(copyProgram(testFilterDirectory() + L"probe.exe", current.path, L"gunzip.exe"));
    ASSERT_TRUE(copyProgram(testFilterDirectory() + L"probe.exe", current.file(L"sub\\"), L"gunzip.exe"));
    CurrentDirectory inside(current.path);
    setPath(toUtf8(dataFile(L"gzip.xml.gz")));
    std::wstring drive = current.path.substr(0, 2);  // "C:", and "C:sub" below the current directory
    struct {
        std::wstring path;
        const char* name;  // the catalog's name when the real gunzip.exe is found
    } rows[] = {
        {L".", ""},
        {L"sub", ""},
        {L".\\sub;sub\\", ""},
        {drive + L"sub;" + drive, ""},
        {L".;sub;" + empty.path, ""},
        {L".;sub;" + filterDirectory(), "gzip"},
        {L"sub;.;" + filterDirectory(), "gzip"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(toUtf8(row.path));
        ProgramPath path(row.path);
        WCHAR* search = os::filterSearchPath(nullptr);
        ASSERT_NE(nullptr, search);
        for (std::wstring rest = search; !rest.empty();) {
            std::wstring folder = rest.substr(0, rest.find(L';'));
            rest.erase(0, folder.size() + (folder.size() < rest.size() ? 1 : 0));
            bool absolute = (folder.size() >= 3 && folder[1] == L':' && folder[2] == L'\\') ||
                            folder.compare(0, 2, L"\\\\") == 0;
            EXPECT_TRUE(absolute) << toUtf8(folder) << " in " << toUtf8(search);
        }
        free(search);
        EXPECT_EQ(row.name[0] != 0, load());
        EXPECT_EQ(row.name, catalogName(entry));
        release(entry);
        Sleep(200);  // a probe, had one started, would have left its marker by now
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(current.file(L"probe-ran.txt").c_str()));
        DeleteFileW(current.file(L"probe-ran.txt").c_str());  // so that each row shows its own
    }
}

// What the filter writes on standard error reaches the reader too: a notice
// after the complete text makes the load fail.
TEST_F(LoadingTest, FilterMessageOnStandardErrorFailsTheLoad) {
    ASSERT_TRUE(copyProgram(testFilterDirectory() + L"noisy-gunzip.exe", scratch.path, L"gunzip.exe"));
    ProgramPath noisy(scratch.path);
    setPath(toUtf8(dataFile(L"gzip.xml.gz")));
    EXPECT_FALSE(load("noisy"));
    EXPECT_EQ(nullptr, entry.document);
}

// The reader stops within the first chunk of a long stream; the filter must
// not stay blocked on the full pipe.
TEST_F(LoadingTest, FailingLoadOfLargeCompressedCatalogLeavesNoFilterRunning) {
    std::vector<DWORD> before = runningFilters();
    for (const wchar_t* name : {L"big-broken.xml.gz", L"big-broken.xml.bz2"}) {
        SCOPED_TRACE(toUtf8(name));
        memset(&entry, 0, sizeof entry);
        setPath(toUtf8(dataFile(name)));
        EXPECT_FALSE(load());
        EXPECT_TRUE(filtersStillRunning(before, 10).empty());
    }
}

std::string readAll(HANDLE input) {
    std::string bytes;
    char chunk[PipeChunkBytes];
    DWORD got = 0;
    while (ReadFile(input, chunk, sizeof chunk, &got, nullptr) && got) bytes.append(chunk, got);
    return bytes;
}

// startFilter takes the file's owner either way. Started, it gives the pipe's
// read end, which no child can inherit, and has closed its copy of the file
// (the filter reads its own); not started, it gives an empty owner and has
// closed the file all the same.
TEST_F(LoadingTest, StartFilterTakesTheFileAndGivesTheReadEnd) {
    setPath(copyData(scratch, L"gzip.xml.gz"));
    os::HandleOrInvalid file;
    ASSERT_TRUE(entry.openFile(file).done());
    ASSERT_TRUE(file.valid());
    HANDLE fileValue = file.get();
    os::HandleOrNull readEnd = startFilter(std::move(file), "gunzip");
    ASSERT_TRUE(readEnd.valid());
    EXPECT_FALSE(file.valid());
    EXPECT_NE(fileValue, readEnd.get());
    DWORD flags = 0xdeadbeef;
    ASSERT_TRUE(GetHandleInformation(readEnd.get(), &flags));
    EXPECT_EQ(0u, flags & HANDLE_FLAG_INHERIT);
    const std::string start = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog name=\"gzip\">";
    EXPECT_EQ(start, readAll(readEnd.get()).substr(0, start.size()));
    readEnd.reset();
    filtersStillRunning({}, 10);
    EXPECT_TRUE(nobodyHoldsFile(scratch.file(L"gzip.xml.gz")));

    ScratchDirectory empty;
    ProgramPath nowhere(empty.path);
    ASSERT_TRUE(entry.openFile(file).done());
    ASSERT_TRUE(file.valid());
    readEnd = startFilter(std::move(file), "gunzip");
    EXPECT_FALSE(readEnd.valid());
    EXPECT_EQ(nullptr, readEnd.get());
    EXPECT_TRUE(nobodyHoldsFile(scratch.file(L"gzip.xml.gz")));
}

// True while `handle` names an open handle of this process.
bool isOpen(HANDLE handle) {
    DWORD flags;
    return GetHandleInformation(handle, &flags) != FALSE;
}

// The owners: each handle is closed once, by the last owner that holds it.
TEST(OwnedHandle, MovesCloseAndHandOver) {
    os::HandleOrNull first;
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(nullptr, first.get());
    os::HandleOrInvalid noFile;
    EXPECT_FALSE(noFile.valid());
    EXPECT_EQ(INVALID_HANDLE_VALUE, noFile.get());

    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, event);
    first.reset(event);
    os::HandleOrNull second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(event, second.get());
    EXPECT_TRUE(isOpen(event));

    // A move into an owner closes what it held; a move into itself keeps it.
    os::HandleOrNull third(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE replaced = third.get();
    ASSERT_TRUE(third.valid());
    third = std::move(second);
    EXPECT_FALSE(isOpen(replaced));
    EXPECT_EQ(event, third.get());
    os::HandleOrNull& same = third;
    third = std::move(same);
    EXPECT_EQ(event, third.get());
    EXPECT_TRUE(isOpen(event));

    // release hands the handle over unclosed; the owner is empty after it.
    HANDLE released = third.release();
    EXPECT_EQ(event, released);
    EXPECT_FALSE(third.valid());
    EXPECT_TRUE(isOpen(event));

    // receive closes what the owner held before the call fills it (handle
    // values are reused at once, so the count shows it).
    os::HandleOrNull pipeRead(released);
    os::HandleOrNull pipeWrite;
    DWORD handles = processHandleCount();
    ASSERT_TRUE(CreatePipe(pipeRead.receive(), pipeWrite.receive(), nullptr, 0));
    EXPECT_EQ(handles + 1, processHandleCount());
    HANDLE readValue = pipeRead.get();
    EXPECT_TRUE(isOpen(readValue));
    {
        os::HandleOrNull gone(std::move(pipeRead));
    }
    EXPECT_FALSE(isOpen(readValue));
    EXPECT_EQ(handles, processHandleCount());
}

TEST_F(LoadingTest, RepeatedFailingLoadsLeakNoHandles) {
    ScratchDirectory empty;
    std::string emptyFile = scratch.write(L"empty.xml", "");
    auto failAll = [&]() {
        for (const wchar_t* name : {L"missing.xml", L"form-gzip-reserved.xml.gz", L"gzip-corrupt.xml.gz",
                                    L"bzip2-corrupt.xml.bz2", L"big-broken.xml.gz"}) {
            SCOPED_TRACE(toUtf8(name));
            setPath(toUtf8(dataFile(name)));
            EXPECT_FALSE(ensureLoaded(entry));
        }
        setPath(emptyFile);
        EXPECT_FALSE(ensureLoaded(entry));
        ProgramPath nowhere(empty.path);
        setPath(toUtf8(dataFile(L"gzip.xml.gz")));
        EXPECT_FALSE(ensureLoaded(entry));
    };
    failAll();  // first use may open handles that stay, such as loaded libraries
    filtersStillRunning({}, 10);
    DWORD handles = processHandleCount();
    ASSERT_GT(handles, 0u);
    for (int round = 0; round < 10; ++round) failAll();
    filtersStillRunning({}, 10);
    EXPECT_LE(processHandleCount(), handles);
}

TEST_F(LoadingTest, ReleaseAllDestroysExactlyTheLoadedDocuments) {
    DWORD heaps = processHeapCount();
    catalogTable.releaseAll();  // nothing loaded: nothing to release
    EXPECT_EQ(heaps, processHeapCount());
    const wchar_t* files[] = {L"plain.xml", L"missing.xml", L"gzip.xml.gz", L"form-gzip-reserved.xml.gz",
                              L"bzip2.xml.bz2"};
    memset(&catalogTable, 0, sizeof catalogTable);
    catalogTable.count = 5;
    for (int slot = 0; slot < 5; ++slot) {
        lstrcpynA(catalogTable.slots[slot].path, toUtf8(dataFile(files[slot])).c_str(), 260);
        ensureLoaded(catalogTable.slots[slot]);
    }
    EXPECT_EQ(heaps + 3, processHeapCount());
    catalogTable.releaseAll();
    EXPECT_EQ(heaps, processHeapCount());
    for (const CatalogEntry& slot : catalogTable.slots) EXPECT_EQ(nullptr, slot.document);
}

// A tree that does not fit in the address space fails the load; it does not
// end the process, and the partial tree is released. The squeeze reserves
// the address space, which bounds a 32-bit process's memory; a 64-bit one's
// 128 TB cannot be reserved without the bookkeeping costing gigabytes, and
// the code under test is the same in both builds, so the 64-bit run skips it.
TEST_F(LoadingTest, LoadThatRunsOutOfMemoryFailsAndReleasesItsTree) {
#ifdef _WIN64
    GTEST_SKIP() << "only a 32-bit process's address space can be used up";
#endif
    setPath(toUtf8(dataFile(L"big.xml")));  // about 4.5 MB of text, 15 MB of tree
    DWORD heaps = processHeapCount();
    {
        // Room for the document heap to start and grow a little, not for the tree.
        MemorySqueeze squeeze(8u << 20);
        EXPECT_FALSE(load("squeezed"));
        EXPECT_EQ(nullptr, entry.document);
        EXPECT_EQ(heaps, processHeapCount());
        EXPECT_FALSE(load("squeezed again"));
    }
    EXPECT_TRUE(load("room again"));
    EXPECT_EQ("big", catalogName(entry));
}

}  // namespace
