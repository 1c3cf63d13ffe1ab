// The narrow entry points' conversions, in whatever ANSI code page Wine was
// started with (CTest runs this program in 1252 and in 932).
//
// The narrow functions are linked here over wide functions of the test's own,
// which hand out records that no catalog can produce (names longer than an
// attribute value can hold), so the cutting of long names shows.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "plugin_host.h"

static WIN32_FIND_DATAW nextRecord;         // what the wide functions deliver
static WIN32_FIND_DATAW receivedRecord;     // what FsFindNextW was handed
static std::wstring receivedPath;
static DWORD errorOnEntry;                  // the last-error code either wide function found
static BOOL nextResult = TRUE;

// Like the real ones, they leave the last-error code alone when they succeed.
extern "C" HANDLE WINAPI FsFindFirstW(const WCHAR* path, WIN32_FIND_DATAW* record) {
    errorOnEntry = GetLastError();
    receivedPath = path;
    memset(record, 0, sizeof *record);
    if (receivedPath == L"\\missing") return INVALID_HANDLE_VALUE;
    *record = nextRecord;
    return (HANDLE)0x1234;
}

extern "C" BOOL WINAPI FsFindNextW(HANDLE, WIN32_FIND_DATAW* record) {
    errorOnEntry = GetLastError();
    receivedRecord = *record;
    if (!nextResult) return FALSE;
    // As the real one does: the name and the alternate name's first unit.
    memcpy(record->cFileName, nextRecord.cFileName, sizeof record->cFileName);
    record->cAlternateFileName[0] = 0;
    record->dwFileAttributes = nextRecord.dwFileAttributes;
    return TRUE;
}

static WIN32_FIND_DATAW wideRecord(const std::wstring& name) {
    WIN32_FIND_DATAW record = poisonedRecordW(0);
    record.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    record.ftLastWriteTime = {0x11223344, 0x01d5aabb};
    record.nFileSizeLow = 1500000;
    wcsncpy(record.cFileName, name.c_str(), MAX_PATH - 1);
    return record;
}

static std::wstring repeat(const std::wstring& piece, int times) {
    std::wstring text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

struct Conversion {
    const char* what;
    UINT codePage;        // 0: any
    std::wstring name;    // the wide record's name
    std::string narrow;   // the expected ANSI bytes of cFileName, or empty for:
    size_t prefixBytes;   // the first bytes of the name's whole ANSI form
};

static std::vector<Conversion> conversions() {
    return {
        {"plain ASCII", 0, L"Disc 1", "Disc 1", 0},
        {"259 Latin letters fill the field", 1252, repeat(L"\u00e9", 259), std::string(259, '\xe9'), 0},
        {"beyond the code page becomes its default character", 1252, L"\u3042 \u20ac \u0e01",
         "? \x80 ?", 0},
        {"a double-byte name is cut at a whole character", 932, repeat(L"\u3042", 259), "", 129 * 2},
        {"odd cut: one ASCII byte, then double-byte characters", 932, L"a" + repeat(L"\u3042", 258), "",
         1 + 129 * 2},
        {"double-byte name that fits", 932, L"\u65e5\u672c", "\x93\xfa\x96\x7b", 0},
    };
}

// The bytes WideCharToMultiByte gives for a prefix, for rows whose expectation
// is a length rather than literal bytes.
static std::string ansiOf(const std::wstring& text, size_t bytes) { return toAnsi(text).substr(0, bytes); }

TEST(RecordConversion, RunsInTheCodePageItWasStartedFor) {
    const char* expected = getenv("VEXAL1_EXPECT_CODE_PAGE");
    EXPECT_EQ(GetACP(), expected ? (UINT)atoi(expected) : 1252u);
}

TEST(RecordConversion, NamesToAnsiAreCutWholeAndTerminatedWithinTheField) {
    UINT codePage = GetACP();
    for (const Conversion& row : conversions()) {
        if (row.codePage && row.codePage != codePage) continue;
        SCOPED_TRACE(row.what);
        std::string expected = row.prefixBytes ? ansiOf(row.name, row.prefixBytes) : row.narrow;

        nextRecord = wideRecord(row.name);
        WIN32_FIND_DATAA record = poisonedRecordA(0xA5);
        WIN32_FIND_DATAA before = record;
        HANDLE handle = FsFindFirst("\\x", &record);
        ASSERT_EQ(handle, (HANDLE)0x1234);
        EXPECT_EQ(memcmp(&record, &nextRecord, 44), 0);
        std::string actual(record.cFileName, strnlen(record.cFileName, MAX_PATH));
        EXPECT_EQ(actual, expected);
        ASSERT_LT(expected.size(), (size_t)MAX_PATH);
        // Nothing after the terminator, and not the record's last two bytes.
        size_t end = expected.size() + 1;
        EXPECT_EQ(memcmp(record.cFileName + end, before.cFileName + end, MAX_PATH - end), 0);
        EXPECT_EQ(record.cAlternateFileName[0], 0);
        EXPECT_EQ(memcmp(record.cAlternateFileName + 1, before.cAlternateFileName + 1, 13), 0);
        EXPECT_EQ(memcmp((char*)&record + 318, (char*)&before + 318, 2), 0);
        // The cut never leaves a lone lead byte before the terminator.
        size_t at = 0;
        while (at < actual.size()) at += IsDBCSLeadByte((BYTE)actual[at]) ? 2 : 1;
        EXPECT_EQ(at, actual.size());
    }
}

TEST(RecordConversion, NextRoundTripsTheFieldsTheWideCallLeavesAlone) {
    nextRecord = wideRecord(L"File.txt");
    WIN32_FIND_DATAA record = poisonedRecordA(0xA5);
    lstrcpyA(record.cFileName, "previous name");
    lstrcpyA(record.cAlternateFileName, "PREV~1.TXT");
    record.nFileSizeHigh = 7;
    WIN32_FIND_DATAA before = record;

    nextResult = TRUE;
    ASSERT_TRUE(FsFindNext((HANDLE)0x1234, &record));
    // The wide call saw the caller's fields and names.
    EXPECT_EQ(memcmp(&receivedRecord, &before, 44), 0);
    EXPECT_EQ(std::wstring(receivedRecord.cFileName), L"previous name");
    EXPECT_EQ(std::wstring(receivedRecord.cAlternateFileName), L"PREV~1.TXT");
    // Only what the wide call wrote changed.
    EXPECT_EQ(record.dwFileAttributes, (DWORD)FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(memcmp((char*)&record + 4, (char*)&before + 4, 40), 0);
    EXPECT_STREQ(record.cFileName, "File.txt");
    EXPECT_EQ(record.cAlternateFileName[0], 0);
    EXPECT_EQ(memcmp(record.cAlternateFileName + 1, before.cAlternateFileName + 1, 13), 0);
}

TEST(RecordConversion, FailingCallsLeaveTheCallersRecordUntouched) {
    WIN32_FIND_DATAA record = poisonedRecordA(0x5A);
    WIN32_FIND_DATAA before = record;
    EXPECT_EQ(FsFindFirst("\\missing", &record), INVALID_HANDLE_VALUE);
    EXPECT_EQ(memcmp(&record, &before, sizeof record), 0);
    nextResult = FALSE;
    EXPECT_FALSE(FsFindNext((HANDLE)0x1234, &record));
    nextResult = TRUE;
    EXPECT_EQ(memcmp(&record, &before, sizeof record), 0);
}

TEST(RecordConversion, UnterminatedNarrowFieldsAreReadWithinTheirSize) {
    nextRecord = wideRecord(L"x");
    WIN32_FIND_DATAA record = poisonedRecordA('Q');  // no terminator anywhere
    ASSERT_TRUE(FsFindNext((HANDLE)0x1234, &record));
    EXPECT_EQ(std::wstring(receivedRecord.cFileName), std::wstring(MAX_PATH - 1, L'Q'));
    EXPECT_EQ(std::wstring(receivedRecord.cAlternateFileName), std::wstring(13, L'Q'));
}

TEST(RecordConversion, PathsConvertFromAnsiAndLongOnesAreCut) {
    WIN32_FIND_DATAA record;
    nextRecord = wideRecord(L"x");
    FsFindFirst("\\Caf\xe9", &record);
    if (GetACP() == 1252) EXPECT_EQ(receivedPath, L"\\Caf\u00e9");
    if (GetACP() == 932) {
        FsFindFirst("\\\x93\xfa\x96\x7b", &record);
        EXPECT_EQ(receivedPath, L"\\\u65e5\u672c");
    }
    std::string longPath = "\\" + std::string(3000, 'p');
    FsFindFirst(longPath.c_str(), &record);
    EXPECT_EQ(receivedPath.size(), 1023u);
}

// The conversion of a path longer than the buffer fails with
// ERROR_INSUFFICIENT_BUFFER; the wide call must still find the caller's code,
// which it hands back to the host.
TEST(RecordConversion, APathTooLongForTheBufferKeepsTheCallersErrorCode) {
    WIN32_FIND_DATAA record;
    nextRecord = wideRecord(L"x");
    std::string longPath = "\\" + std::string(3000, 'p');
    SetLastError(0xdeadbeef);
    FsFindFirst(longPath.c_str(), &record);
    EXPECT_EQ(errorOnEntry, 0xdeadbeefu);
    EXPECT_EQ(receivedPath.size(), 1023u);
}

// Records converted on the way back, the empty alternate name among them,
// leave no error code of their own behind.
TEST(RecordConversion, SuccessfulCallsKeepTheCallersErrorCode) {
    const struct {
        const char* what;
        std::wstring name;
    } rows[] = {
        {"plain name", L"Disc 1"},
        {"empty name", L""},
        {"double-byte name, cut in code page 932", repeat(L"\u3042", 259)},
        {"name outside the code page", L"\u0e01"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        nextRecord = wideRecord(row.name);
        WIN32_FIND_DATAA record = poisonedRecordA(0);
        SetLastError(0xdeadbeef);
        ASSERT_EQ(FsFindFirst("\\x", &record), (HANDLE)0x1234);
        EXPECT_EQ(errorOnEntry, 0xdeadbeefu);
        EXPECT_EQ(GetLastError(), 0xdeadbeefu);
        SetLastError(0xdeadbeef);
        ASSERT_TRUE(FsFindNext((HANDLE)0x1234, &record));
        EXPECT_EQ(errorOnEntry, 0xdeadbeefu);
        EXPECT_EQ(GetLastError(), 0xdeadbeefu);
    }
}
