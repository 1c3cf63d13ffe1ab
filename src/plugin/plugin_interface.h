// The host interface as the plug-in exports it: the entry points, the host's
// default-parameter record and the time markers. The DLL defines these
// functions; the host, the tests, the soak and the benchmarks derive their
// function-pointer types from the same prototypes, so a change to one shows
// in all of them at compile time.
#pragma once

#include "platform/platform.h"
#include "interface_types.h"
#include <stdint.h>

#include "catalog/time_markers.h"

// The host's default-parameter record: three fields the plug-in does not
// read, then the configuration file's name at offset 12 (260 bytes on
// Windows, 4096 on Linux).
struct DefaultParams {
    int32_t size;
    DWORD versionLow;
    DWORD versionHigh;
    char configFile[ConfigPathBytes];
};

// Exported by their plain names through vexal1.def (on Linux, only these
// are visible in the shared object).
extern "C" {
int WINAPI FsInit(int number, void* progress, void* log, void* request);
int WINAPI FsInitW(int number, void* progress, void* log, void* request);
void WINAPI FsSetDefaultParams(DefaultParams* params);
int WINAPI FsGetDefRootName(char* buffer, int size);
HANDLE WINAPI FsFindFirstW(const WCHAR* path, WIN32_FIND_DATAW* record);
BOOL WINAPI FsFindNextW(HANDLE handle, WIN32_FIND_DATAW* record);
HANDLE WINAPI FsFindFirst(const char* path, WIN32_FIND_DATAA* record);
BOOL WINAPI FsFindNext(HANDLE handle, WIN32_FIND_DATAA* record);
int WINAPI FsFindClose(HANDLE handle);
// `remoteName` is a buffer of MAX_PATH units the plug-in may write.
int WINAPI FsExecuteFileW(HWND mainWindow, WCHAR* remoteName, WCHAR* verb);
int WINAPI FsExecuteFile(HWND mainWindow, char* remoteName, char* verb);
// The content fields: what the catalog says about each entry, as columns.
// `maxlen` is the size of `value` in bytes, for the wide function too.
int WINAPI FsContentGetSupportedField(int fieldIndex, char* fieldName, char* units, int maxlen);
int WINAPI FsContentGetValue(char* fileName, int fieldIndex, int unitIndex, void* value, int maxlen, int flags);
int WINAPI FsContentGetValueW(WCHAR* fileName, int fieldIndex, int unitIndex, void* value, int maxlen, int flags);
int WINAPI FsContentGetSupportedFieldFlags(int fieldIndex);
BOOL WINAPI FsContentGetDefaultView(char* contents, char* headers, char* widths, char* options, int maxlen);
BOOL WINAPI FsContentGetDefaultViewW(WCHAR* contents, WCHAR* headers, WCHAR* widths, WCHAR* options, int maxlen);
void WINAPI FsContentStopGetValue(char* fileName);
void WINAPI FsContentStopGetValueW(WCHAR* fileName);
void WINAPI FsContentPluginUnloading(void);
// Copies a file's stored contents to `localName` (the W form: a buffer of
// 1024 units, the narrow one MAX_PATH bytes), which the plug-in may rename
// in its folder.
struct RemoteInfoStruct {
    DWORD sizeLow, sizeHigh;
    FILETIME lastWriteTime;
    int attributes;
};
int WINAPI FsGetFileW(WCHAR* remoteName, WCHAR* localName, int copyFlags, RemoteInfoStruct* info);
int WINAPI FsGetFile(char* remoteName, char* localName, int copyFlags, RemoteInfoStruct* info);
#ifdef _WIN32
// A file's stored thumbnail as a bitmap no larger than `width` by `height`,
// which the host then owns. Windows hosts only.
int WINAPI FsGetPreviewBitmapW(WCHAR* remoteName, int width, int height, HBITMAP* returnedBitmap);
int WINAPI FsGetPreviewBitmap(char* remoteName, int width, int height, HBITMAP* returnedBitmap);
#endif
}

// The copy flags and results of FsGetFile.
enum : int {
    FS_COPYFLAGS_OVERWRITE = 1,
    FS_COPYFLAGS_RESUME = 2,
    FS_COPYFLAGS_MOVE = 4,
    FS_FILE_OK = 0,
    FS_FILE_EXISTS = 1,
    FS_FILE_NOTFOUND = 2,
    FS_FILE_READERROR = 3,
    FS_FILE_WRITEERROR = 4,
    FS_FILE_USERABORT = 5,
    FS_FILE_NOTSUPPORTED = 6,
};

// What FsGetPreviewBitmap gives: a bitmap of its own, which the host may keep.
enum : int {
    FS_BITMAP_NONE = 0,
    FS_BITMAP_EXTRACTED = 1,
    FS_BITMAP_CACHE = 256,
};

// The field types and results of the content fields.
enum : int {
    ft_nomorefields = 0,
    ft_numeric_32 = 1,
    ft_string = 8,
    ft_stringw = 11,
    ft_nosuchfield = -1,  // the index is past the last field
    ft_fileerror = -2,    // the path names no entry
    ft_fieldempty = -3,   // the entry has no such value
};

// What FsExecuteFileW gives.
enum : int {
    FS_EXEC_OK = 0,
    FS_EXEC_ERROR = 1,
    FS_EXEC_YOURSELF = -1,  // the host fetches the file and opens it itself
    FS_EXEC_SYMLINK = -2,   // the host switches to the path now in remoteName
};
