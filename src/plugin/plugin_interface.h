// The host interface as the plug-in exports it: the entry points, the host's
// default-parameter record and the time markers. The DLL defines these
// functions; the host, the tests, the soak and the benchmarks derive their
// function-pointer types from the same prototypes, so a change to one shows
// in all of them at compile time.
#pragma once

#include "platform/platform.h"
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
}

// What FsExecuteFileW gives.
enum : int {
    FS_EXEC_OK = 0,
    FS_EXEC_ERROR = 1,
    FS_EXEC_YOURSELF = -1,  // the host fetches the file and opens it itself
    FS_EXEC_SYMLINK = -2,   // the host switches to the path now in remoteName
};
