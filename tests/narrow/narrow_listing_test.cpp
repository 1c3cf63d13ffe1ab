// A host that uses only the narrow entry points sees what a wide host sees.
#include <gtest/gtest.h>
#include <string.h>

#include <regex>

#include "plugin_host.h"

// Calls the plug-in's narrow listing functions on a small catalog and checks their records, names,
// error codes and trace lines, partly against a wide listing of the same path. SetUp() must load
// the plug-in before it writes the catalog and starts the plug-in on it. The error tests set a
// marker code with poisonHostError() right before a call, so a change made by that call shows.
// Several expectations depend on narrowCodePage(), since not every code page can hold the
// catalog's names.
static std::wstring fromAnsi(const char* text) { return fromNarrow(std::string(text, strnlen(text, MAX_PATH))); }

// A text matched as it is by a regular expression.
static std::string literally(const std::string& text) {
    std::string pattern;
    for (char byte : text) {
        // For example "a.b" becomes "a\.b", and the root path's backslash is doubled.
        if (strchr("\\^$.|?*+()[]{}", byte)) pattern += '\\';
        pattern += byte;
    }
    return pattern;
}

struct NarrowListing : testing::Test {
    Plugin plugin;
    ScratchDirectory scratch;
    void SetUp() override {
        ASSERT_TRUE(plugin.load());
        // The names are UTF-8 bytes. They mix plain ASCII with an accented letter, two CJK
        // characters and U+0E01, so the code pages differ in which of them survive.
        std::string catalog = scratch.write(
            L"cat.xml",
            "<catalog name=\"Archive\" time=\"2003-07-14 18:30:00\">"
            "<media name=\"Disc \xc3\xa9\"/>"
            "<media name=\"Disc 1\">"
            "<file name=\"a.txt\" size=\"1,5 Mb\" time=\"2003-07-14 18:30:00\"/>"
            "<directory name=\"\xe6\x97\xa5\xe6\x9c\xac\"/>"
            "<file name=\"b\xe0\xb8\x81.txt\" size=\"2 Kb\"/>"
            "</media></catalog>");
        // Both entries open the same catalog. "Plain" can be written in every code page the tests
        // name, so most paths go through it.
        plugin.start(scratch.writeConfig(std::vector<CatalogLine>{{"Caf\xc3\xa9", catalog}, {"Plain", catalog}}));
    }

    // Lists a path through both pairs and checks they agree entry by entry.
    void expectSameListing(const std::wstring& path) {
        SCOPED_TRACE(toUtf8(path));
        Listing wide = listAll(plugin, path);
        std::vector<WIN32_FIND_DATAA> narrow;
        WIN32_FIND_DATAA record = poisonedRecordA();
        HANDLE handle = plugin.FsFindFirst(narrowPath(path).c_str(), &record);
        // Both pairs must agree on whether the path opens at all; if neither opens it, there is
        // nothing more to compare.
        ASSERT_EQ(handle != INVALID_HANDLE_VALUE, wide.opened);
        if (handle == INVALID_HANDLE_VALUE) return;
        do narrow.push_back(record);
        while (plugin.FsFindNext(handle, &record));
        plugin.FsFindClose(handle);
        // Checked with ASSERT because the loop below indexes both lists by the narrow one's size.
        ASSERT_EQ(narrow.size(), wide.records.size());
        for (size_t i = 0; i < narrow.size(); ++i) {
            SCOPED_TRACE("entry " + std::to_string(i));
            // The 44 bytes before the file name are laid out alike in both records: attributes 4,
            // three times 24, size 8 and reserved fields 8.
            EXPECT_EQ(memcmp(&narrow[i], &wide.records[i], 44), 0);
            // The names differ in character type, so the wide one is converted before comparing.
            EXPECT_EQ(narrowPath(nameOf(wide.records[i])), std::string(narrow[i].cFileName));
        }
    }
};

TEST_F(NarrowListing, SameEntriesAsTheWidePair) {
    expectSameListing(L"\\");
    expectSameListing(L"\\Plain");
    expectSameListing(L"\\Plain\\Archive");
    expectSameListing(L"\\Plain\\Archive\\Disc 1");
    // The accented letter has to survive the conversion of the path itself, so this runs only
    // where the code page has it.
    if (narrowCodePage() == 1252 || narrowCodePage() == Utf8CodePage) expectSameListing(L"\\Caf\u00e9\\Archive");
}

TEST_F(NarrowListing, OneTraceLinePerCallWithTheTemporaryRecord) {
    WIN32_FIND_DATAA record;
    TraceCapture trace;
    HANDLE handle = plugin.FsFindFirst(narrowPath(L"\\").c_str(), &record);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    plugin.FsFindNext(handle, &record);
    plugin.FsFindClose(handle);
    const std::vector<std::string>& lines = trace.seen();
    // Three calls give three lines, so a narrow call adds none of its own beside the wide one's.
    ASSERT_EQ(lines.size(), 3u);
    // Pointers are written in full on Windows: 8 hex digits, or 16 in a 64-bit build.
    const std::string pointer = tracePointerPattern();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, std::regex("FsFindFirstW\\(" + literally(tracedPath(L"\\")) + "," + pointer + "\\)\n")))
        << lines[0];
    // The traced record must not be the caller's, since the wide function fills a temporary one
    // that is converted afterwards.
    EXPECT_NE(strtoull(match[1].str().c_str(), nullptr, 16), (unsigned long long)(uintptr_t)&record);
    ASSERT_TRUE(std::regex_match(lines[1], match, std::regex("FsFindNextW\\(" + pointer + "," + pointer + "\\)\n")))
        << lines[1];
    // The handle passes through unchanged, unlike the record. The numbering relies on the pointer
    // pattern having one capture group: handle first, record second.
    EXPECT_EQ(strtoull(match[1].str().c_str(), nullptr, 16), (unsigned long long)(uintptr_t)handle);
    EXPECT_NE(strtoull(match[2].str().c_str(), nullptr, 16), (unsigned long long)(uintptr_t)&record);
}

TEST_F(NarrowListing, FailuresLeaveTheRecordAndKeepTheErrorCodes) {
    WIN32_FIND_DATAA record = poisonedRecordA(0x5A), before = record;
    poisonHostError();
    EXPECT_EQ(plugin.FsFindFirst(narrowPath(L"\\Nothing here").c_str(), &record), INVALID_HANDLE_VALUE);
    // A path that isn't found leaves the caller's code alone, while the end of a listing below
    // sets ERROR_NO_MORE_FILES.
    EXPECT_HOST_ERROR(hostError(), 0xdeadbeefu);
    EXPECT_EQ(memcmp(&record, &before, sizeof record), 0);

    HANDLE handle = plugin.FsFindFirst(narrowPath(L"\\").c_str(), &record);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    // FsFindFirst gave the first of the root's four entries and these three calls give the rest,
    // so the call after them meets the end.
    ASSERT_TRUE(plugin.FsFindNext(handle, &record));
    ASSERT_TRUE(plugin.FsFindNext(handle, &record));
    ASSERT_TRUE(plugin.FsFindNext(handle, &record));
    // Taken again because the record now holds the last entry, which the failing call must leave
    // as it is.
    before = record;
    poisonHostError();
    EXPECT_FALSE(plugin.FsFindNext(handle, &record));
    EXPECT_HOST_ERROR(hostError(), ERROR_NO_MORE_FILES);
    EXPECT_EQ(memcmp(&record, &before, sizeof record), 0);
    plugin.FsFindClose(handle);
}

// The wide pair hands the caller's code back after every listing step that
// succeeds; the narrow pair must not leave one of its conversions' codes instead.
TEST_F(NarrowListing, SuccessfulCallsKeepTheCallersErrorCode) {
    for (const wchar_t* written : {L"\\", L"\\Plain", L"\\Plain\\Archive\\Disc 1"}) {
        std::string path = narrowPath(written);
        SCOPED_TRACE(path);
        WIN32_FIND_DATAA record = poisonedRecordA();
        poisonHostError();
        HANDLE handle = plugin.FsFindFirst(path.c_str(), &record);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        EXPECT_HOST_ERROR(hostError(), 0xdeadbeefu);
        for (int entry = 1;; ++entry) {
            SCOPED_TRACE(entry);
            // Set anew for each call so that every step is judged alone. The call that ends the
            // loop leaves its code for the check after it.
            poisonHostError();
            if (!plugin.FsFindNext(handle, &record)) break;
            EXPECT_HOST_ERROR(hostError(), 0xdeadbeefu);
        }
        EXPECT_HOST_ERROR(hostError(), ERROR_NO_MORE_FILES);
        plugin.FsFindClose(handle);
    }
}

// A path longer than the wide buffer names nothing; the host sees its own code,
// not the conversion's ERROR_INSUFFICIENT_BUFFER.
TEST_F(NarrowListing, APathTooLongForTheWideBufferKeepsTheCallersErrorCode) {
    // The path is 7 + 3000 = 3007 characters long, all ASCII, so its length is the same in the
    // narrow code pages.
    std::string path = narrowPath(L"\\Plain\\" + std::wstring(3000, L'p'));
    WIN32_FIND_DATAA record = poisonedRecordA(0x5A), before = record;
    poisonHostError();
    EXPECT_EQ(plugin.FsFindFirst(path.c_str(), &record), INVALID_HANDLE_VALUE);
    EXPECT_HOST_ERROR(hostError(), 0xdeadbeefu);
    EXPECT_EQ(memcmp(&record, &before, sizeof record), 0);
}

TEST_F(NarrowListing, NamesOutsideTheCodePageBecomeItsDefaultCharacter) {
    WIN32_FIND_DATAA record;
    HANDLE handle = plugin.FsFindFirst(narrowPath(L"\\Plain\\Archive\\Disc 1").c_str(), &record);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    std::vector<std::wstring> names;
    do names.push_back(fromAnsi(record.cFileName));
    while (plugin.FsFindNext(handle, &record));
    plugin.FsFindClose(handle);
    // U+0E01 is in neither code page; the two CJK characters only in 932;
    // UTF-8 holds every name.
    if (narrowCodePage() == 1252) EXPECT_EQ(names, (std::vector<std::wstring>{L"a.txt", L"??", L"b?.txt"}));
    if (narrowCodePage() == 932) EXPECT_EQ(names, (std::vector<std::wstring>{L"a.txt", L"\u65e5\u672c", L"b?.txt"}));
    if (narrowCodePage() == Utf8CodePage)
        EXPECT_EQ(names, (std::vector<std::wstring>{L"a.txt", L"\u65e5\u672c", L"b\u0e01.txt"}));
}
