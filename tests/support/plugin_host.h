// What the tests need to drive the plug-in as a host does: load the built DLL,
// look up its exports, capture its trace lines, and write scratch files.
#pragma once

#include <windows.h>
#include <stdint.h>
#include <string>
#include <vector>

#include "plugin_exports.h"
#include "program_directory.h"
#include "text_convert.h"

// The directory of the running test program, with a trailing backslash.
std::wstring testDirectory();
// build\vexal1.wfx (vexal1.wfx64 in 64-bit builds), found beside the test
// programs' directory.
std::wstring pluginPath();

struct Plugin : PluginExports {
    Plugin() = default;
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;
    ~Plugin() { unload(); }

    // Loads the built DLL, as a host does; false when anything is missing.
    bool load() { return loadFrom(pluginPath().c_str()); }
    // FsInitW, FsSetDefaultParams with this configuration file, as a host starts.
    void start(const std::string& configFile);
    void configure(const std::string& configFile);
};

// One configured catalog: display name and path, both UTF-8.
struct CatalogLine {
    std::string name;
    std::string path;
};

// A directory of scratch files, removed with everything in it at the end.
struct ScratchDirectory {
    std::wstring path;  // with a trailing backslash

    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::wstring file(const std::wstring& name) const { return path + name; }
    // Writes bytes to a file in the directory and gives its full path as UTF-8.
    std::string write(const std::wstring& name, const std::string& bytes) const;
    // A configuration file with a [vexal1] section of these lines, written as given.
    std::string writeConfig(const std::vector<std::string>& lines,
                            const std::wstring& name = L"host.ini") const;
    std::string writeConfig(const std::vector<CatalogLine>& catalogs,
                            const std::wstring& name = L"host.ini") const;
};

std::string readFileBytes(const std::wstring& path);

// Captures the text of every OutputDebugStringA of this process while it lives,
// through a vectored exception handler (the debug print is raised as an exception).
struct TraceCapture {
    std::vector<std::string> lines;

    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

  private:
    void* handler;
};

// A record filled with one byte so that fields the call must leave alone show.
WIN32_FIND_DATAW poisonedRecordW(unsigned char fill = 0xA5);
WIN32_FIND_DATAA poisonedRecordA(unsigned char fill = 0xA5);

// One listing, collected: the records in order, with the result of every step.
struct Listing {
    bool opened = false;
    DWORD firstError = 0;  // GetLastError after FsFindFirstW, poisoned before
    std::vector<WIN32_FIND_DATAW> records;
    DWORD endError = 0;    // GetLastError after the FsFindNextW that returned 0
};
Listing listAll(Plugin& plugin, const std::wstring& path);
std::wstring nameOf(const WIN32_FIND_DATAW& record);
uint64_t sizeOf(const WIN32_FIND_DATAW& record);
