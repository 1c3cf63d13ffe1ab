// The shared object and its entry points as a Linux host finds them (dlopen
// and dlsym), typed from the plug-in's own prototypes; for the native host,
// tests and benchmark, as plugin_exports.h is for the Windows ones.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <string>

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

struct LinuxPlugin {
    void* library = nullptr;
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

    LinuxPlugin() = default;
    LinuxPlugin(const LinuxPlugin&) = delete;
    LinuxPlugin& operator=(const LinuxPlugin&) = delete;
    ~LinuxPlugin() { unload(); }

    template <typename Function>
    void find(Function& function, const char* name) {
        function = reinterpret_cast<Function>(dlsym(library, name));
    }

    // False when the library or an entry point is missing; dlerror() tells why.
    bool load(const std::string& path) {
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) return false;
        find(FsInit, "FsInit");
        find(FsInitW, "FsInitW");
        find(FsSetDefaultParams, "FsSetDefaultParams");
        find(FsGetDefRootName, "FsGetDefRootName");
        find(FsFindFirstW, "FsFindFirstW");
        find(FsFindNextW, "FsFindNextW");
        find(FsFindFirst, "FsFindFirst");
        find(FsFindNext, "FsFindNext");
        find(FsFindClose, "FsFindClose");
        find(FsExecuteFileW, "FsExecuteFileW");
        find(FsExecuteFile, "FsExecuteFile");
        return FsInit && FsInitW && FsSetDefaultParams && FsGetDefRootName && FsFindFirstW && FsFindNextW &&
               FsFindFirst && FsFindNext && FsFindClose && FsExecuteFileW && FsExecuteFile;
    }

    void unload() {
        if (library) dlclose(library);
        library = nullptr;
    }
};

// The folder of the running program, with a trailing "/".
inline std::string programFolder() {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string program(path, length > 0 ? (size_t)length : 0);
    return program.substr(0, program.find_last_of('/') + 1);
}
