// What the entry records take from Windows: UTF-8 names, the locale-aware
// comparison, local time, and the thread's error code.
#include "platform/platform.h"

namespace os {

int utf8ToUtf16(const char* text, int count, WCHAR* units, int capacity, bool* cut) {
    int converted = MultiByteToWideChar(CP_UTF8, 0, text, count, units, capacity);
    if (cut) *cut = converted == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER;
    return converted;
}

int compareNames(const char* left, const char* right) { return lstrcmpA(left, right); }

// LocalFileTimeToFileTime applies the bias in force now, as the POSIX side does.
bool localTimeToUtc(const SYSTEMTIME& local, FILETIME* utc) {
    FILETIME localTime;
    if (!SystemTimeToFileTime(&local, &localTime)) return false;
    return LocalFileTimeToFileTime(&localTime, utc) != FALSE;
}

DWORD hostErrorCode() { return GetLastError(); }
void setHostErrorCode(DWORD error) { SetLastError(error); }

}  // namespace os
