// Copying stored contents out through the plug-in, as a file manager copies
// and views a file: the bytes, the name of a file's start, the copy rules,
// the progress and its abort, a write that fails, and the file's time.
#include <gtest/gtest.h>
#include <string.h>

#include "plugin_host.h"

namespace {

// Drives the wide and narrow get-file exports against a small catalog in a scratch directory, then
// compares the result code, the name handed back and the bytes on disk. The catalog carries
// contents as hex text, which hexOf produces, so a copied file can be compared with the very
// strings the catalog was built from. SetUp loads the plug-in, configures the catalog and
// registers a progress callback that records percentages in a global and aborts at a chosen one.
// Both get helpers overwrite their local name argument, so a loop sets it anew before each copy to
// a fresh target.
std::string hexOf(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char byte : bytes) text += digits[byte >> 4], text += digits[byte & 15];
    return text;
}

// The zero byte, the line break and 0xFF show up a copy that stops at a terminator or translates
// text. Without the explicit length the string would end at the zero, after 9 bytes.
const std::string readme = std::string("Greetings\0\r\n\xff", 13);  // 13 bytes: "13.00 byte"
const std::string start = std::string(16, 'S');                     // of a 1.50 Kb file

// long.nfo claims 1.50 Kb, which is 1,536 bytes, but stores 16, so its contents are a mere start.
// The G in bad.nfo is no hex digit, and Music holds valid hex but is a directory. readme.nfo stays
// first because the time test takes record 0 of the listing for it.
std::string fixtureCatalog() {
    return "<catalog name=\"Archive\"><media name=\"Disc 1\">"
           "<file name=\"readme.nfo\" size=\"13.00 byte\" time=\"2011-01-05 03:07:00\"><content>" + hexOf(readme) +
           "</content></file>"
           "<file name=\"long.nfo\" size=\"1.50 Kb\" time=\"2011-01-05 03:07:00\"><content>" + hexOf(start) +
           "</content></file>"
           "<file name=\"kilo\" size=\"0.02 Kb\"><content>" + hexOf(start) + "</content></file>"
           "<file name=\"plain.txt\" size=\"1.00 Kb\"/>"
           "<file name=\"bad.nfo\" size=\"1.00 byte\"><content>4G</content></file>"
           "<directory name=\"Music\"><content>41</content></directory>"
           "</media></catalog>";
}

int progressCalls = 0;
int abortAt = -1;  // the percentage at which the progress callback aborts
std::vector<int> percentages;

int WINAPI progressW(int, WCHAR*, WCHAR*, int percent) {
    percentages.push_back(percent);
    return percent == abortAt ? 1 : 0;
}

struct GetFile : testing::Test {
    Plugin plugin;
    ScratchDirectory scratch;
    void SetUp() override {
        ASSERT_TRUE(plugin.load());
        std::string catalog = scratch.write(L"archive.xml", fixtureCatalog());
        plugin.start(scratch.writeConfig(std::vector<CatalogLine>{{"Family", catalog}}));
        plugin.FsInitW(7, (void*)&progressW, nullptr, nullptr);
        listAll(plugin, L"\\Family\\Archive\\Disc 1");
        // The percentages and the abort point are globals that outlive the fixture, so what an
        // earlier test or the listing above left in them is dropped here.
        percentages.clear();
        abortAt = -1;
    }
    // FsGetFileW; `local` gets the name the plug-in wrote back.
    int get(const std::wstring& remote, std::wstring& local, int flags) {
        HostUnits remoteUnits = hostPath(remote);
        HostUnits localUnits = hostText(local);
        // The zero fill terminates the name, since the copy below leaves the terminator out. The
        // spare room lets the plug-in write back a longer name.
        std::vector<WCHAR> buffer(1024, 0);
        memcpy(buffer.data(), localUnits.c_str(), localUnits.size() * sizeof(WCHAR));
        RemoteInfoStruct info;
        memset(&info, 0, sizeof info);
        int result = plugin.FsGetFileW((WCHAR*)remoteUnits.c_str(), buffer.data(), flags, &info);
        size_t length = 0;
        while (buffer[length]) ++length;
        local = fromHostUnits(buffer.data(), length);
        return result;
    }
    int getNarrow(const std::wstring& remote, std::wstring& local, int flags) {
        std::string remoteText = narrowPath(remote);
        // MAX_PATH counts the terminator, so the converted name has to stay below it, with room
        // for the text added to the name of a partial file.
        char buffer[MAX_PATH] = {};
        std::string localText = toUtf8(local);
#ifdef _WIN32
        localText = toAnsi(local);
#endif
        memcpy(buffer, localText.c_str(), localText.size());
        RemoteInfoStruct info;
        memset(&info, 0, sizeof info);
        int result = plugin.FsGetFile((char*)remoteText.c_str(), buffer, flags, &info);
        local = fromNarrow(buffer);
        return result;
    }
};

const wchar_t disc[] = L"\\Family\\Archive\\Disc 1\\";

TEST_F(GetFile, WholeContentsAreCopiedUnderTheGivenNameWithTheEntrysTime) {
    for (bool narrow : {false, true}) {
        SCOPED_TRACE(narrow ? "narrow" : "wide");
        std::wstring local = scratch.file(L"readme.nfo");
        int result = narrow ? getNarrow(std::wstring(disc) + L"readme.nfo", local, 0)
                            : get(std::wstring(disc) + L"readme.nfo", local, 0);
        EXPECT_EQ(FS_FILE_OK, result);
        EXPECT_EQ(scratch.file(L"readme.nfo"), local);
        EXPECT_EQ(readme, readFileBytes(local));
        Listing listing = listAll(plugin, L"\\Family\\Archive\\Disc 1");
        ASSERT_FALSE(listing.records.empty());
        FILETIME written = fileWriteTimeOf(local);
        ASSERT_NE(0u, written.dwLowDateTime | written.dwHighDateTime) << "no time of " << toUtf8(local);
        EXPECT_EQ(listing.records[0].ftLastWriteTime.dwLowDateTime, written.dwLowDateTime);
        EXPECT_EQ(listing.records[0].ftLastWriteTime.dwHighDateTime, written.dwHighDateTime);
        EXPECT_EQ((std::vector<int>{0, 100}), percentages);
        percentages.clear();
        // The file has to go before the narrow pass: with flags 0 an existing target is answered
        // with FS_FILE_EXISTS.
        EXPECT_TRUE(removeFile(local));
    }
}

TEST_F(GetFile, AStartOfTheFileIsNamedSo) {
    // The addition goes before the last dot of the local name, not of the entry's: "a.b.txt"
    // becomes "a.b (first 16 bytes).txt", and "viewed", without a dot, gets it at the end. For
    // kilo, 16 / 1024 = 0.0156 rounds to the stated 0.02, so its name stays.
    struct Row {
        const wchar_t* entry;
        const wchar_t* localName;
        const wchar_t* written;
    } rows[] = {
        {L"long.nfo", L"long.nfo", L"long (first 16 bytes).nfo"},
        {L"long.nfo", L"viewed", L"viewed (first 16 bytes)"},
        {L"long.nfo", L"a.b.txt", L"a.b (first 16 bytes).txt"},
        // 16 bytes are 0.02 Kb to two decimals: whole by the catalog's own figure.
        {L"kilo", L"kilo.bin", L"kilo.bin"},
    };
    for (const Row& row : rows) {
        for (bool narrow : {false, true}) {
            SCOPED_TRACE(toUtf8(row.entry) + " to " + toUtf8(row.localName) + (narrow ? " narrow" : " wide"));
            std::wstring local = scratch.file(row.localName);
            int result = narrow ? getNarrow(disc + std::wstring(row.entry), local, 0)
                                : get(disc + std::wstring(row.entry), local, 0);
            EXPECT_EQ(FS_FILE_OK, result);
            EXPECT_EQ(scratch.file(row.written), local);
            EXPECT_EQ(start, readFileBytes(scratch.file(row.written)));
            EXPECT_TRUE(removeFile(scratch.file(row.written)));
            // No second file may remain under the requested name. For kilo both names are the
            // same, and the line above has already removed it.
            EXPECT_FALSE(removeFile(scratch.file(row.localName)));
        }
    }
}

TEST_F(GetFile, TheCopyRules) {
    std::wstring target = scratch.file(L"readme.nfo");
    scratch.write(L"readme.nfo", "old");
    std::wstring local = target;
    EXPECT_EQ(FS_FILE_EXISTS, get(std::wstring(disc) + L"readme.nfo", local, 0));
    EXPECT_EQ("old", readFileBytes(target));
    // An existing target is refused before the progress callback is first called.
    EXPECT_TRUE(percentages.empty());
    // Resume and move are refused whether or not overwriting is allowed as well, and the old bytes
    // survive each attempt.
    for (int flags : {(int)FS_COPYFLAGS_RESUME, (int)FS_COPYFLAGS_MOVE, FS_COPYFLAGS_MOVE | FS_COPYFLAGS_OVERWRITE}) {
        SCOPED_TRACE("flags " + std::to_string(flags));
        EXPECT_EQ(FS_FILE_NOTSUPPORTED, get(std::wstring(disc) + L"readme.nfo", local, flags));
        EXPECT_EQ("old", readFileBytes(target));
    }
    EXPECT_EQ(FS_FILE_OK, get(std::wstring(disc) + L"readme.nfo", local, FS_COPYFLAGS_OVERWRITE));
    EXPECT_EQ(readme, readFileBytes(target));
}

TEST_F(GetFile, NothingStoredNothingWritten) {
    // In order: no contents, contents that are not hex, a directory, a name not in the catalog,
    // and the disc itself, as the empty name leaves a path ending in a backslash.
    const wchar_t* const entries[] = {L"plain.txt", L"bad.nfo", L"Music", L"missing.nfo", L""};
    for (const wchar_t* entry : entries) {
        SCOPED_TRACE(toUtf8(entry));
        std::wstring local = scratch.file(L"out.bin");
        EXPECT_EQ(FS_FILE_NOTSUPPORTED, get(disc + std::wstring(entry), local, 0));
        EXPECT_FALSE(removeFile(scratch.file(L"out.bin")));
    }
    std::wstring local = scratch.file(L"out.bin");
    EXPECT_EQ(FS_FILE_NOTSUPPORTED, get(L"\\Family", local, 0));
    EXPECT_EQ(FS_FILE_NOTSUPPORTED, get(L"\\", local, 0));
    EXPECT_TRUE(percentages.empty());
}

TEST_F(GetFile, AnAbortOrAFailedWriteLeavesNoFile) {
    // 0 and 100 are the two percentages a copy reports, so both points at which the callback can
    // abort are covered. Even an abort at 100 must leave no file.
    for (int at : {0, 100}) {
        SCOPED_TRACE("abort at " + std::to_string(at));
        abortAt = at;
        std::wstring local = scratch.file(L"readme.nfo");
        EXPECT_EQ(FS_FILE_USERABORT, get(std::wstring(disc) + L"readme.nfo", local, 0));
        EXPECT_FALSE(removeFile(scratch.file(L"readme.nfo")));
    }
    abortAt = -1;
    std::wstring missingFolder = scratch.file(L"no such folder");
    // The last character of the scratch path is its separator, borrowed here so that the path
    // suits the platform the test runs on.
    std::wstring local = missingFolder + scratch.path.substr(scratch.path.size() - 1) + L"readme.nfo";
    EXPECT_EQ(FS_FILE_WRITEERROR, get(std::wstring(disc) + L"readme.nfo", local, 0));
    EXPECT_FALSE(removeFile(local));
}

}  // namespace
