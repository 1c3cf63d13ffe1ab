// The plug-in's exports as a host looks them up, typed from the plug-in's own
// prototypes; shared by the command-line hosts, the tests, the soak and the
// benchmarks of both builds. The library is loaded the platform's way:
// LoadLibrary and GetProcAddress on Windows, dlopen and dlsym on Linux.
#pragma once

#include "plugin/plugin_interface.h"

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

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
typedef decltype(&FsContentGetSupportedField) FsContentGetSupportedFieldProc;
typedef decltype(&FsContentGetValue) FsContentGetValueProc;
typedef decltype(&FsContentGetValueW) FsContentGetValueWProc;
typedef decltype(&FsContentGetSupportedFieldFlags) FsContentGetSupportedFieldFlagsProc;
typedef decltype(&FsContentGetDefaultView) FsContentGetDefaultViewProc;
typedef decltype(&FsContentGetDefaultViewW) FsContentGetDefaultViewWProc;
typedef decltype(&FsContentStopGetValue) FsContentStopGetValueProc;
typedef decltype(&FsContentStopGetValueW) FsContentStopGetValueWProc;
typedef decltype(&FsContentPluginUnloading) FsContentPluginUnloadingProc;
typedef decltype(&FsGetFileW) FsGetFileWProc;
typedef decltype(&FsGetFile) FsGetFileProc;
#ifdef _WIN32
typedef decltype(&FsGetPreviewBitmapW) FsGetPreviewBitmapWProc;
typedef decltype(&FsGetPreviewBitmap) FsGetPreviewBitmapProc;
#endif

// The build's own plug-in file, and the character type of the paths the
// loader takes: UTF-16 for LoadLibraryW, UTF-8 for dlopen. 64-bit Windows
// hosts load the ".wfx64" file.
#ifdef _WIN32
typedef WCHAR PluginPathChar;
#ifdef _WIN64
#define VEXAL1_PLUGIN_FILE L"vexal1.wfx64"
#else
#define VEXAL1_PLUGIN_FILE L"vexal1.wfx"
#endif
#else
typedef char PluginPathChar;
#define VEXAL1_PLUGIN_FILE "vexal1.wfx"
#endif

// The platform's loader, three calls; null when the library does not load.
inline HMODULE loadPluginLibrary(const PluginPathChar* path) {
#ifdef _WIN32
    return LoadLibraryW(path);
#else
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
}

inline void* pluginSymbol(HMODULE module, const char* name) {
#ifdef _WIN32
    return (void*)GetProcAddress(module, name);
#else
    return dlsym(module, name);
#endif
}

// False when the platform refuses to unload the library.
inline bool freePluginLibrary(HMODULE module) {
#ifdef _WIN32
    return FreeLibrary(module) != 0;
#else
    return dlclose(module) == 0;
#endif
}

// Why the last load failed, for the user's message.
inline std::string pluginLoadError() {
#ifdef _WIN32
    return "error " + std::to_string(GetLastError());
#else
    const char* reason = dlerror();
    return reason ? reason : "unknown reason";
#endif
}

// Looks up an export as the given function type.
template <typename Function>
Function pluginExport(HMODULE module, const char* name) {
    return (Function)pluginSymbol(module, name);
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
    FsContentGetSupportedFieldProc FsContentGetSupportedField = nullptr;
    FsContentGetValueProc FsContentGetValue = nullptr;
    FsContentGetValueWProc FsContentGetValueW = nullptr;
    FsContentGetSupportedFieldFlagsProc FsContentGetSupportedFieldFlags = nullptr;
    FsContentGetDefaultViewProc FsContentGetDefaultView = nullptr;
    FsContentGetDefaultViewWProc FsContentGetDefaultViewW = nullptr;
    FsContentStopGetValueProc FsContentStopGetValue = nullptr;
    FsContentStopGetValueWProc FsContentStopGetValueW = nullptr;
    FsContentPluginUnloadingProc FsContentPluginUnloading = nullptr;
    FsGetFileWProc FsGetFileW = nullptr;
    FsGetFileProc FsGetFile = nullptr;
#ifdef _WIN32
    FsGetPreviewBitmapWProc FsGetPreviewBitmapW = nullptr;
    FsGetPreviewBitmapProc FsGetPreviewBitmap = nullptr;
#endif

    // Loads the library and looks up every entry point; false when the
    // library or an entry point is missing (pluginLoadError() tells why).
    bool loadFrom(const PluginPathChar* path) {
        module = loadPluginLibrary(path);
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
        FsContentGetSupportedField = pluginExport<FsContentGetSupportedFieldProc>(module, "FsContentGetSupportedField");
        FsContentGetValue = pluginExport<FsContentGetValueProc>(module, "FsContentGetValue");
        FsContentGetValueW = pluginExport<FsContentGetValueWProc>(module, "FsContentGetValueW");
        FsContentGetSupportedFieldFlags =
            pluginExport<FsContentGetSupportedFieldFlagsProc>(module, "FsContentGetSupportedFieldFlags");
        FsContentGetDefaultView = pluginExport<FsContentGetDefaultViewProc>(module, "FsContentGetDefaultView");
        FsContentGetDefaultViewW = pluginExport<FsContentGetDefaultViewWProc>(module, "FsContentGetDefaultViewW");
        FsContentStopGetValue = pluginExport<FsContentStopGetValueProc>(module, "FsContentStopGetValue");
        FsContentStopGetValueW = pluginExport<FsContentStopGetValueWProc>(module, "FsContentStopGetValueW");
        FsContentPluginUnloading = pluginExport<FsContentPluginUnloadingProc>(module, "FsContentPluginUnloading");
        FsGetFileW = pluginExport<FsGetFileWProc>(module, "FsGetFileW");
        FsGetFile = pluginExport<FsGetFileProc>(module, "FsGetFile");
#ifdef _WIN32
        FsGetPreviewBitmapW = pluginExport<FsGetPreviewBitmapWProc>(module, "FsGetPreviewBitmapW");
        FsGetPreviewBitmap = pluginExport<FsGetPreviewBitmapProc>(module, "FsGetPreviewBitmap");
        if (!FsGetPreviewBitmapW || !FsGetPreviewBitmap) return false;
#endif
        return FsInit && FsInitW && FsSetDefaultParams && FsGetDefRootName && FsFindFirstW && FsFindNextW &&
               FsFindFirst && FsFindNext && FsFindClose && FsExecuteFileW && FsExecuteFile &&
               FsContentGetSupportedField && FsContentGetValue && FsContentGetValueW &&
               FsContentGetSupportedFieldFlags && FsContentGetDefaultView && FsContentGetDefaultViewW &&
               FsContentStopGetValue && FsContentStopGetValueW && FsContentPluginUnloading && FsGetFileW && FsGetFile;
    }

    void unload() {
        if (module) freePluginLibrary(module);
        module = nullptr;
    }
};
