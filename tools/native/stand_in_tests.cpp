// The stand-in behaves as the platform does where the reader depends on it.
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include "windows.h"

namespace {

// The live-heap count covers the whole process, so the checks for 1 and 0 hold only while no other
// test leaves a heap behind.
TEST(StandInHeap, ZeroesOnlyWhenAsked) {
    HANDLE heap = HeapCreate(HEAP_NO_SERIALIZE | HEAP_GENERATE_EXCEPTIONS, 0, 0);
    ASSERT_NE(nullptr, heap);
    EXPECT_EQ(1u, standInLiveHeaps());
    unsigned char* zeroed = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 100));
    unsigned char* plain = static_cast<unsigned char*>(HeapAlloc(heap, 0, 100));
    ASSERT_NE(nullptr, zeroed);
    ASSERT_NE(nullptr, plain);
    for (int index = 0; index < 100; ++index) {
        EXPECT_EQ(0, zeroed[index]) << index;
        EXPECT_NE(0, plain[index]) << index;  // the fresh-block pattern
    }
    // HeapSize gives the size that was asked for, which the heap records with the block, not what
    // malloc rounded it up to.
    EXPECT_EQ(100u, HeapSize(heap, 0, plain));
    void* empty = HeapAlloc(heap, 0, 0);
    EXPECT_NE(nullptr, empty);
    // The first empty block is still held here, so equal addresses would mean that two live blocks
    // share one.
    EXPECT_NE(empty, HeapAlloc(heap, 0, 0));
    EXPECT_TRUE(HeapFree(heap, 0, plain));
    EXPECT_TRUE(HeapDestroy(heap));  // frees the rest; the leak checker would say otherwise
    EXPECT_EQ(0u, standInLiveHeaps());
}

TEST(StandInHeap, FailedAllocation) {
    HANDLE quiet = HeapCreate(HEAP_NO_SERIALIZE, 0, 0);
    // One byte above LargestBlock (0x7FFFFFFF): allocateIn refuses it before it reaches malloc, so
    // the failure doesn't depend on how much memory the machine has.
    SIZE_T tooLarge = 0x80000000u;
    EXPECT_EQ(nullptr, HeapAlloc(quiet, 0, tooLarge));
    // The flag given to HeapCreate or to the call raises; nothing catches it.
    EXPECT_DEATH(HeapAlloc(quiet, HEAP_GENERATE_EXCEPTIONS, tooLarge), "STATUS_NO_MEMORY");
    HANDLE raising = HeapCreate(HEAP_GENERATE_EXCEPTIONS, 0, 0);
    // The call passes no flags; HeapAlloc combines them with the options kept from HeapCreate. The
    // death happens in a child process, so both heaps still exist here and have to be destroyed.
    EXPECT_DEATH(HeapAlloc(raising, 0, tooLarge), "STATUS_NO_MEMORY");
    HeapDestroy(raising);
    HeapDestroy(quiet);
    // A value that no call sets, so the check below proves that HeapDestroy itself stored the
    // error.
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(HeapDestroy(nullptr));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

TEST(StandInReadFile, MemoryAsFileAndAsPipe) {
    const char bytes[] = "abcdefghij";
    unsigned char buffer[16];
    DWORD delivered = 0xdeadbeef;

    // Size 10 leaves out the literal's terminator. A piece count of 0 selects file behaviour.
    HANDLE file = standInMemoryHandle(bytes, 10, nullptr, 0);
    EXPECT_TRUE(ReadFile(file, buffer, 4, &delivered, nullptr));
    EXPECT_EQ(4u, delivered);
    EXPECT_TRUE(ReadFile(file, buffer, 16, &delivered, nullptr));
    EXPECT_EQ(6u, delivered);
    EXPECT_EQ(0, memcmp(buffer, "efghij", 6));
    delivered = 0xdeadbeef;
    EXPECT_TRUE(ReadFile(file, buffer, 16, &delivered, nullptr));  // a file's end reads as 0 bytes
    EXPECT_EQ(0u, delivered);
    EXPECT_TRUE(CloseHandle(file));

    const size_t pieces[] = {3, 1};
    HANDLE pipe = standInMemoryHandle(bytes, 10, pieces, 2);
    // The sizes 3 and 1 cycle: 3 + 1 + 3 + 1 takes 8 of the 10 bytes, and the next 3 is cut to the
    // 2 that are left.
    const DWORD expected[] = {3, 1, 3, 1, 2};
    for (DWORD size : expected) {
        EXPECT_TRUE(ReadFile(pipe, buffer, 16, &delivered, nullptr));
        EXPECT_EQ(size, delivered);
    }
    SetLastError(0xdeadbeef);
    delivered = 0xdeadbeef;
    EXPECT_FALSE(ReadFile(pipe, buffer, 16, &delivered, nullptr));  // a pipe's end is broken
    EXPECT_EQ(0u, delivered);
    EXPECT_EQ(ERROR_BROKEN_PIPE, GetLastError());
    EXPECT_TRUE(CloseHandle(pipe));

    SetLastError(0xdeadbeef);
    // The invalid handle is recognised by its value and never dereferenced.
    EXPECT_FALSE(ReadFile(INVALID_HANDLE_VALUE, buffer, 16, &delivered, nullptr));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

TEST(StandInReadFile, DescriptorPipeDeliversWhatItHas) {
    int ends[2];
    ASSERT_EQ(0, ::pipe(ends));
    ASSERT_EQ(3, write(ends[1], "xyz", 3));
    HANDLE pipe = standInDescriptorHandle(ends[0]);
    unsigned char buffer[64];
    DWORD delivered = 0;
    // The write end is still open: a loop that tried to fill all 64 bytes, as for a file, would
    // block here forever.
    EXPECT_TRUE(ReadFile(pipe, buffer, sizeof buffer, &delivered, nullptr));
    EXPECT_EQ(3u, delivered);
    // Without this close the next read would wait for data instead of seeing the end.
    close(ends[1]);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(ReadFile(pipe, buffer, sizeof buffer, &delivered, nullptr));
    EXPECT_EQ(ERROR_BROKEN_PIPE, GetLastError());
    EXPECT_TRUE(CloseHandle(pipe));
}

// The fields lack the day of the week, which the conversion doesn't read. The ticks are 100 ns
// units since 1601-01-01 and count only in valid rows.
struct TimeRow {
    WORD year, month, day, hour, minute, second, milliseconds;
    bool valid;
    uint64_t ticks;
};

TEST(StandInTime, SystemTimeToFileTimeChecksFieldsAsThePlatform) {
    // The rows sit on both sides of each limit. 2000 is a leap year (divisible by 400), 1900 is
    // not. For 2000-02-29, 145731 days before the year plus 59 within it give 145790 days, times
    // 864000000000 ticks.
    const TimeRow rows[] = {
        {1601, 1, 1, 0, 0, 0, 0, true, 0},
        {2003, 7, 14, 18, 30, 0, 0, true, 0x1c34a35ef004400ull},
        {2000, 2, 29, 0, 0, 0, 0, true, 0x1bf8247ebcc8000ull},
        {1600, 12, 31, 0, 0, 0, 0, false, 0},
        {30828, 1, 1, 0, 0, 0, 0, false, 0},
        {2003, 2, 29, 0, 0, 0, 0, false, 0},  // not a leap year
        {1900, 2, 29, 0, 0, 0, 0, false, 0},
        {2003, 4, 31, 0, 0, 0, 0, false, 0},
        {2003, 13, 1, 0, 0, 0, 0, false, 0},
        {2003, 0, 1, 0, 0, 0, 0, false, 0},
        {2003, 1, 0, 0, 0, 0, 0, false, 0},
        {2003, 1, 1, 24, 0, 0, 0, false, 0},
        {2003, 1, 1, 0, 60, 0, 0, false, 0},
        {2003, 1, 1, 0, 0, 60, 0, false, 0},
        {2003, 1, 1, 0, 0, 0, 1000, false, 0},
    };
    for (const TimeRow& row : rows) {
        SYSTEMTIME time = {row.year, row.month, 0, row.day, row.hour, row.minute, row.second, row.milliseconds};
        // Filled beforehand, so a conversion that reports success without writing both halves
        // fails the comparison.
        FILETIME result = {0xdeadbeef, 0xdeadbeef};
        BOOL valid = SystemTimeToFileTime(&time, &result);
        EXPECT_EQ(row.valid, valid != FALSE) << row.year << "-" << row.month << "-" << row.day;
        if (!row.valid) continue;
        // The cast comes before the shift, because shifting a 32-bit value by 32 is undefined.
        uint64_t ticks = (uint64_t)result.dwHighDateTime << 32 | result.dwLowDateTime;
        EXPECT_EQ(row.ticks, ticks) << row.year << "-" << row.month << "-" << row.day;
        FILETIME utc;
        EXPECT_TRUE(LocalFileTimeToFileTime(&result, &utc));
        EXPECT_EQ(0, memcmp(&utc, &result, sizeof utc));  // local time is UTC here
    }
}

}  // namespace
