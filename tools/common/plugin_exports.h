// The plug-in's exports as a host looks them up, typed from the DLL's own
// prototypes; shared by the command-line host, the tests, the soak and the
// benchmarks.
#pragma once

#include <windows.h>

#include "plugin/plugin_interface.h"

typedef decltype(&FsInit) FsInitProc;
typedef decltype(&FsInitW) FsInitWProc;
typedef decltype(&FsSetDefaultParams) FsSetDefaultParamsProc;
typedef decltype(&FsGetDefRootName) FsGetDefRootNameProc;
typedef decltype(&FsFindFirstW) FsFindFirstWProc;
typedef decltype(&FsFindNextW) FsFindNextWProc;
typedef decltype(&FsFindFirst) FsFindFirstProc;
typedef decltype(&FsFindNext) FsFindNextProc;
typedef decltype(&FsFindClose) FsFindCloseProc;
typedef decltype(&FsExecuteFileW) FsExecuteFileWProc;
typedef decltype(&FsExecuteFile) FsExecuteFileProc;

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
    FsInitWProc FsInitW = nullptr;
    FsSetDefaultParamsProc FsSetDefaultParams = nullptr;
    FsGetDefRootNameProc FsGetDefRootName = nullptr;
    FsFindFirstWProc FsFindFirstW = nullptr;
    FsFindNextWProc FsFindNextW = nullptr;
    FsFindFirstProc FsFindFirst = nullptr;
    FsFindNextProc FsFindNext = nullptr;
    FsFindCloseProc FsFindClose = nullptr;
    FsExecuteFileWProc FsExecuteFileW = nullptr;
    FsExecuteFileProc FsExecuteFile = nullptr;

    // LoadLibrary and GetProcAddress; false when the library or an entry point is missing.
    bool loadFrom(const WCHAR* path) {
        module = LoadLibraryW(path);
        if (!module) return false;
        FsInit = pluginExport<FsInitProc>(module, "FsInit");
        FsInitW = pluginExport<FsInitWProc>(module, "FsInitW");
        FsSetDefaultParams = pluginExport<FsSetDefaultParamsProc>(module, "FsSetDefaultParams");
        FsGetDefRootName = pluginExport<FsGetDefRootNameProc>(module, "FsGetDefRootName");
        FsFindFirstW = pluginExport<FsFindFirstWProc>(module, "FsFindFirstW");
        FsFindNextW = pluginExport<FsFindNextWProc>(module, "FsFindNextW");
        FsFindFirst = pluginExport<FsFindFirstProc>(module, "FsFindFirst");
        FsFindNext = pluginExport<FsFindNextProc>(module, "FsFindNext");
        FsFindClose = pluginExport<FsFindCloseProc>(module, "FsFindClose");
        FsExecuteFileW = pluginExport<FsExecuteFileWProc>(module, "FsExecuteFileW");
        FsExecuteFile = pluginExport<FsExecuteFileProc>(module, "FsExecuteFile");
        return FsInit && FsInitW && FsSetDefaultParams && FsGetDefRootName && FsFindFirstW && FsFindNextW &&
               FsFindFirst && FsFindNext && FsFindClose && FsExecuteFileW && FsExecuteFile;
    }

    void unload() {
        if (module) FreeLibrary(module);
        module = nullptr;
    }
};
