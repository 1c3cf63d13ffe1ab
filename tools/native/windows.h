// The few platform declarations that the markup reader and the size and time
// readers use, for the native Linux build of the tooling (sanitizer tests and
// fuzz targets). stand_in.cpp implements them as the platform behaves for
// every input those readers can meet. Nothing here goes into the DLL.
#pragma once

#include <stddef.h>
#include <stdint.h>

#define WINAPI
#define MAX_PATH 260

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint64_t SIZE_T;
typedef void* HANDLE;
typedef void* HMODULE;
typedef void* HWND;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char16_t WCHAR;
typedef const char* LPCSTR;
typedef unsigned int UINT;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

enum : DWORD {
    HEAP_NO_SERIALIZE = 0x00000001,
    HEAP_GENERATE_EXCEPTIONS = 0x00000004,
    HEAP_ZERO_MEMORY = 0x00000008,
};

enum : DWORD {
    ERROR_SUCCESS = 0,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_INSUFFICIENT_BUFFER = 122,
    ERROR_BROKEN_PIPE = 109,
    ERROR_CALL_NOT_IMPLEMENTED = 120,
};

enum : UINT { CP_UTF8 = 65001 };
enum : DWORD { FILE_ATTRIBUTE_DIRECTORY = 0x10 };

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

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

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};

#define IS_HIGH_SURROGATE(unit) ((WCHAR)(unit) >= 0xD800 && (WCHAR)(unit) <= 0xDBFF)

DWORD GetLastError();
void SetLastError(DWORD error);

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD wanted, DWORD* delivered, void* overlapped);
BOOL CloseHandle(HANDLE handle);

HANDLE HeapCreate(DWORD options, SIZE_T initialSize, SIZE_T maximumSize);
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);
SIZE_T HeapSize(HANDLE heap, DWORD flags, LPCVOID block);
BOOL HeapDestroy(HANDLE heap);

// The out-of-memory exception and what load needs to catch it: a failed
// HeapAlloc that raises calls the vectored handlers, first added first, and
// ends the process when none takes it (a handler takes it by longjmp).
#define CALLBACK
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef void* PVOID;
enum : DWORD { STATUS_NO_MEMORY = 0xC0000017 };
enum : LONG { EXCEPTION_CONTINUE_SEARCH = 0 };
struct EXCEPTION_RECORD {
    DWORD ExceptionCode;
};
struct EXCEPTION_POINTERS {
    EXCEPTION_RECORD* ExceptionRecord;
    void* ContextRecord;
};
typedef LONG (*PVECTORED_EXCEPTION_HANDLER)(EXCEPTION_POINTERS* pointers);
PVOID AddVectoredExceptionHandler(ULONG first, PVECTORED_EXCEPTION_HANDLER handler);
ULONG RemoveVectoredExceptionHandler(PVOID handle);
DWORD GetCurrentThreadId();

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
// The stand-in's local time is UTC.
BOOL LocalFileTimeToFileTime(const FILETIME* localTime, FILETIME* utcTime);

// Linked so that entry_records.cpp builds whole; the native tools never reach
// them (only readSize and readTime run natively), so they abort when called
// rather than imitate the platform's linguistic comparison and conversion.
int lstrcmpA(LPCSTR first, LPCSTR second);
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int bytes, WCHAR* wide, int units);

// Native-only: handles that ReadFile reads from.
//
// A file descriptor, read as the platform reads a file (full reads until the
// end) or a pipe (whatever one read() delivers). The handle owns the descriptor.
HANDLE standInDescriptorHandle(int descriptor);
// Bytes in memory (not copied; they must outlive the handle), delivered in
// pieces: each ReadFile gives at most the next size of pieces, cycling; with no
// pieces (count 0) every ReadFile gives as much as asked, as a file does.
HANDLE standInMemoryHandle(const void* bytes, size_t size, const size_t* pieces, size_t count);
// Native-only: the number of heaps that exist, for leak checks in tests.
size_t standInLiveHeaps();
