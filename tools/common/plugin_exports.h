// The plug-in's exports as a host calls them, and the host's default-parameter
// record; shared by the command-line host, the tests and the benchmarks.
#pragma once

#include <windows.h>
#include <stdint.h>

typedef int(WINAPI* FsInitProc)(int, void*, void*, void*);
typedef void(WINAPI* FsSetDefaultParamsProc)(void*);
typedef int(WINAPI* FsGetDefRootNameProc)(char*, int);
typedef HANDLE(WINAPI* FsFindFirstWProc)(const WCHAR*, WIN32_FIND_DATAW*);
typedef BOOL(WINAPI* FsFindNextWProc)(HANDLE, WIN32_FIND_DATAW*);
typedef HANDLE(WINAPI* FsFindFirstProc)(const char*, WIN32_FIND_DATAA*);
typedef BOOL(WINAPI* FsFindNextProc)(HANDLE, WIN32_FIND_DATAA*);
typedef int(WINAPI* FsFindCloseProc)(HANDLE);

// Three fields the plug-in does not read, then the configuration file's name
// at offset 12.
struct DefaultParams {
    int32_t size;
    DWORD versionLow;
    DWORD versionHigh;
    char configFile[260];
};

// The name of the build's own DLL: 64-bit hosts load the ".wfx64" file.
#ifdef _WIN64
#define VEXAL1_PLUGIN_FILE L"vexal1.wfx64"
#else
#define VEXAL1_PLUGIN_FILE L"vexal1.wfx"
#endif

// Looks up an export as the given function type.
template <typename Function>
Function pluginExport(HMODULE module, const char* name) {
    return (Function)(void*)GetProcAddress(module, name);
}
