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

// The loaded library and its entry points, found as a host finds them.
struct PluginExports {
    HMODULE module = nullptr;
    FsInitProc FsInit = nullptr;
    FsInitProc FsInitW = nullptr;
    FsSetDefaultParamsProc FsSetDefaultParams = nullptr;
    FsGetDefRootNameProc FsGetDefRootName = nullptr;
    FsFindFirstWProc FsFindFirstW = nullptr;
    FsFindNextWProc FsFindNextW = nullptr;
    FsFindFirstProc FsFindFirst = nullptr;
    FsFindNextProc FsFindNext = nullptr;
    FsFindCloseProc FsFindClose = nullptr;

    // LoadLibrary and GetProcAddress; false when the library or an entry point is missing.
    bool loadFrom(const WCHAR* path) {
        module = LoadLibraryW(path);
        if (!module) return false;
        FsInit = pluginExport<FsInitProc>(module, "FsInit");
        FsInitW = pluginExport<FsInitProc>(module, "FsInitW");
        FsSetDefaultParams = pluginExport<FsSetDefaultParamsProc>(module, "FsSetDefaultParams");
        FsGetDefRootName = pluginExport<FsGetDefRootNameProc>(module, "FsGetDefRootName");
        FsFindFirstW = pluginExport<FsFindFirstWProc>(module, "FsFindFirstW");
        FsFindNextW = pluginExport<FsFindNextWProc>(module, "FsFindNextW");
        FsFindFirst = pluginExport<FsFindFirstProc>(module, "FsFindFirst");
        FsFindNext = pluginExport<FsFindNextProc>(module, "FsFindNext");
        FsFindClose = pluginExport<FsFindCloseProc>(module, "FsFindClose");
        return FsInit && FsInitW && FsSetDefaultParams && FsGetDefRootName && FsFindFirstW && FsFindNextW &&
               FsFindFirst && FsFindNext && FsFindClose;
    }

    void unload() {
        if (module) FreeLibrary(module);
        module = nullptr;
    }
};
