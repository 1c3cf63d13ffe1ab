// What the entry records take from a POSIX system: UTF-8 names as UTF-16,
// the name comparison, local time, and the error code the host reads.
#include "platform/platform.h"

#include <string.h>
#include <time.h>

namespace os {

namespace {

// The host interface's error code: Linux hosts read none, and the entry
// points keep it as the Windows build keeps the thread's.
thread_local DWORD errorCode;

// One code point from UTF-8, or -1 for a byte that starts no valid sequence
// (which then stands for itself alone, as U+FFFD).
long decodeOne(const unsigned char*& at, const unsigned char* end) {
    unsigned char lead = *at++;
    if (lead < 0x80) return lead;
    int trail = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
    if (trail < 0 || lead > 0xF4 || end - at < trail) return -1;
    long point = lead & (0x3F >> trail);
    for (int i = 0; i < trail; ++i) {
        if ((at[i] & 0xC0) != 0x80) return -1;
        point = (point << 6) | (at[i] & 0x3F);
    }
    static const long smallest[] = {0, 0x80, 0x800, 0x10000};
    if (point < smallest[trail] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return -1;
    at += trail;
    return point;
}

}  // namespace

DWORD hostErrorCode() { return errorCode; }
void setHostErrorCode(DWORD error) { errorCode = error; }

// As the Windows conversion: an invalid sequence becomes U+FFFD, and a
// target too small is filled as far as it reaches.
int utf8ToUtf16(const char* text, int count, WCHAR* units, int capacity, bool* cut) {
    if (cut) *cut = false;
    size_t bytes = count < 0 ? strlen(text) + 1 : (size_t)count;
    const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = at + bytes;
    int written = 0;
    while (at < end) {
        long point = decodeOne(at, end);
        if (point < 0) point = 0xFFFD;
        WCHAR pair[2];
        int size = 1;
        if (point >= 0x10000) {
            pair[0] = (WCHAR)(0xD800 + ((point - 0x10000) >> 10));
            pair[1] = (WCHAR)(0xDC00 + ((point - 0x10000) & 0x3FF));
            size = 2;
        } else {
            pair[0] = (WCHAR)point;
        }
        if (capacity) {
            if (written + size > capacity) {
                if (size == 2 && written < capacity) units[written] = pair[0];
                if (cut) *cut = true;
                return 0;
            }
            for (int i = 0; i < size; ++i) units[written + i] = pair[i];
        }
        written += size;
    }
    return written;
}

// Byte for byte: the four element names and the display names compare as
// the Windows comparison compares them whenever they are ASCII, and this
// gives every other name one spelling only.
int compareNames(const char* left, const char* right) { return strcmp(left, right); }

namespace {

bool isLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days from 1601-01-01 to the date, which is valid.
int64_t daysSince1601(unsigned year, unsigned month, unsigned day) {
    static const unsigned before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int64_t years = year - 1601;
    int64_t days = years * 365 + years / 4 - years / 100 + years / 400;
    days += before[month - 1] + day - 1;
    if (month > 2 && isLeapYear(year)) ++days;
    return days;
}

}  // namespace

// The fields are checked as SystemTimeToFileTime checks them; the offset is
// the one in force now, as LocalFileTimeToFileTime takes it.
bool localTimeToUtc(const SYSTEMTIME& local, FILETIME* utc) {
    static const unsigned monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (local.wYear < 1601 || local.wYear > 30827 || local.wMonth < 1 || local.wMonth > 12 || local.wDay < 1)
        return false;
    unsigned days = monthDays[local.wMonth - 1] + (local.wMonth == 2 && isLeapYear(local.wYear) ? 1 : 0);
    if (local.wDay > days || local.wHour > 23 || local.wMinute > 59 || local.wSecond > 59 ||
        local.wMilliseconds > 999)
        return false;
    time_t now = time(nullptr);
    struct tm fields;
    long offset = localtime_r(&now, &fields) ? fields.tm_gmtoff : 0;
    int64_t seconds = daysSince1601(local.wYear, local.wMonth, local.wDay) * 86400 + local.wHour * 3600 +
                      local.wMinute * 60 + local.wSecond - offset;
    if (seconds < 0) return false;
    uint64_t ticks = (uint64_t)seconds * 10000000u + (uint64_t)local.wMilliseconds * 10000u;
    utc->dwLowDateTime = (DWORD)ticks;
    utc->dwHighDateTime = (DWORD)(ticks >> 32);
    return true;
}

}  // namespace os
