// The host interface's records and codes on POSIX systems, in the layout the
// Linux hosts of the interface use, which is the Windows one: the
// directory-entry records (a WIN32_FIND_DATAW of 592 bytes), their attribute
// bits, and the error codes the find functions leave for the host.
#pragma once

#include "platform/platform.h"

#define MAX_PATH 260

enum : DWORD {
    ERROR_SUCCESS = 0,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_NO_MORE_FILES = 18,
    ERROR_INSUFFICIENT_BUFFER = 122,
};

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;

// The wide and the narrow record differ only in their names' unit.
// dwReserved0 is never written: the attribute bit 0x80000000 would tell the
// host that it holds a Unix mode.
template <typename Unit>
struct FindDataOf {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    Unit cFileName[MAX_PATH];
    Unit cAlternateFileName[14];
};
typedef FindDataOf<WCHAR> WIN32_FIND_DATAW;
typedef FindDataOf<char> WIN32_FIND_DATAA;
static_assert(sizeof(WIN32_FIND_DATAW) == 592, "the hosts' record layout");
static_assert(sizeof(WIN32_FIND_DATAA) == 320, "the hosts' narrow record layout");
