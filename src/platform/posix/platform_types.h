// The system types the modules share on POSIX systems, declared with the
// layout the Linux hosts of the interface use, which is the Windows one:
// 32-bit DWORDs, 16-bit UTF-16 units (not wchar_t, which has 32 bits here),
// FILETIME in 100-ns units since 1601 UTC. Only what the modules use is here;
// the host interface's own records and codes are src/plugin/posix/interface_types.h.
#pragma once

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#define WINAPI
#define CALLBACK

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef unsigned int UINT;
typedef char16_t WCHAR;
typedef void* HANDLE;
typedef void* HMODULE;
typedef void* HWND;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

// Marks the plug-in's exported functions (the .def file exports them on Windows).
#define ExportedFromPlugin __attribute__((visibility("default")))

// A UTF-16 literal of the build's unit type.
#define WIDE(text) u##text

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

namespace os {
// FILETIME counts 100-ns units since 1601-01-01 UTC, the system's clock
// seconds since 1970-01-01 UTC.
constexpr int64_t SecondsFrom1601To1970 = 11644473600ll;
constexpr uint64_t TicksPerSecond = 10000000u;
}  // namespace os

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

#define IS_HIGH_SURROGATE(unit) ((WCHAR)(unit) >= 0xD800 && (WCHAR)(unit) <= 0xDBFF)
#define IS_LOW_SURROGATE(unit) ((WCHAR)(unit) >= 0xDC00 && (WCHAR)(unit) <= 0xDFFF)

// Paths in the host's form: "/" as on Linux, and the configuration file's
// path in the default-parameter record holds 4096 bytes there.
constexpr WCHAR PathSeparator = u'/';
// Between the folders of a search list (filterSearchPath).
constexpr WCHAR SearchPathSeparator = u':';
constexpr char NarrowPathSeparator = '/';
enum : int { ConfigPathBytes = 4096 };

// A HANDLE holds a file descriptor plus one, so that neither "no handle"
// value (null for pipes, INVALID_HANDLE_VALUE for files) is a descriptor.
namespace os {
inline HANDLE handleOfDescriptor(int descriptor) { return (HANDLE)(intptr_t)(descriptor + 1); }
inline int descriptorOf(HANDLE handle) { return (int)((intptr_t)handle - 1); }
}  // namespace os

struct SharedLock {
    pthread_mutex_t mutex;
};
#define SharedLockInit {PTHREAD_MUTEX_INITIALIZER}
