// What the tests need to drive the plug-in as a host does: load the built DLL,
// look up its exports, capture its trace lines, and write scratch files.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

#include "plugin_exports.h"
#include "host_text.h"

// The directory of the running test program, with a trailing separator.
std::wstring testDirectory();
// The folder that holds the test programs' directory: the build directory.
std::wstring buildDirectory();
// build\vexal1.wfx (vexal1.wfx64 in 64-bit builds, build-linux/vexal1.wfx
// natively), found beside the test programs' directory.
std::wstring pluginPath();
// Its file name alone, as the user installs it.
std::wstring pluginFileName();

struct Plugin : PluginExports {
    Plugin() = default;
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;
    ~Plugin() { unload(); }

    // Loads the built DLL, as a host does; false when anything is missing.
    bool load() { return loadFrom(loaderPath(pluginPath()).c_str()); }
    // FsInitW, FsSetDefaultParams with this configuration file, as a host starts.
    void start(const std::string& configFile);
    void configure(const std::string& configFile);
    // FsFindFirstW with a path written the Windows way ("\\a\\b"), given
    // to the plug-in in the platform's form.
    HANDLE findFirst(const std::wstring& path, WIN32_FIND_DATAW* record);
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

// Captures the plug-in's trace lines while it lives: on Windows every
// OutputDebugStringA of this process, through a vectored exception handler
// (the debug print is raised as an exception); on Linux what the plug-in
// writes to standard error with VEXAL1_TRACE set.
struct TraceCapture {
    std::vector<std::string> lines;

    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // The lines so far (the destructor collects them too).
    const std::vector<std::string>& seen() {
        collect();
        return lines;
    }

  private:
#ifdef _WIN32
    void* handler;
    void collect() {}
#else
    int savedError;
    std::string file;
    void collect();
#endif
};

// A trace line as the plug-in formats it (wvsprintfA on Windows, vsnprintf on
// Linux: "%p" differs between them).
std::string traceFormatted(const char* format, ...);
// A path written the Windows way as the plug-in's trace shows it: UTF-8, with
// the platform's separator.
std::string tracedPath(const std::wstring& path);
// A regular expression for a pointer in a trace line, its hex digits as the
// first group: all 8 or 16 digits on Windows, "0x" and the digits on Linux.
std::string tracePointerPattern();

// Starts a thread of the test program that does nothing and waits for its end.
void runIdleThread();

// The user interface language the plug-in takes its strings in: the UI
// language on Windows, the locale's variables on Linux.
bool userLanguageIsGerman();
// Sets the running thread's (Windows) or the process's (Linux) language to
// German or English while it lives, and restores it after.
struct LanguageChoice {
    explicit LanguageChoice(bool german);
    ~LanguageChoice();
    LanguageChoice(const LanguageChoice&) = delete;
    LanguageChoice& operator=(const LanguageChoice&) = delete;

  private:
#ifdef _WIN32
    unsigned long previousLocale;
    unsigned short previousLanguage;
#else
    bool hadValue, hadLanguage;
    std::string previous, previousLanguage;
#endif
};

// An open of the file that shares nothing, as another program may hold a
// catalog; platforms without share modes cannot hold one (held() is false).
struct ExclusiveHold {
    explicit ExclusiveHold(const std::wstring& path);
    ~ExclusiveHold();
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;
    bool held() const { return handle != INVALID_HANDLE_VALUE; }
    // Whether the platform's files have share modes at all (Windows only).
    static bool possible();

  private:
    HANDLE handle;
};

// A file's last-write time and a new one for it, in the host's FILETIME.
FILETIME fileWriteTimeOf(const std::wstring& path);
void setFileWriteTime(const std::wstring& path, const FILETIME& time);
// UTC fields of a FILETIME and back; false for values that are no date.
bool utcFieldsOf(const FILETIME& time, SYSTEMTIME* utc);
bool fileTimeOfUtc(const SYSTEMTIME& utc, FILETIME* time);
// False when the file could not be deleted.
bool removeFile(const std::wstring& path);

// A record filled with one byte so that fields the call must leave alone show.
WIN32_FIND_DATAW poisonedRecordW(unsigned char fill = 0xA5);
WIN32_FIND_DATAA poisonedRecordA(unsigned char fill = 0xA5);
// Writes a name into a record's cFileName in the platform's units, terminated.
void setRecordName(WIN32_FIND_DATAW* record, const std::wstring& name);

// One listing, collected: the records in order, with the result of every step.
struct Listing {
    bool opened = false;
    DWORD firstError = 0;  // hostError() after FsFindFirstW, poisoned before
    std::vector<WIN32_FIND_DATAW> records;
    DWORD endError = 0;    // hostError() after the FsFindNextW that returned 0
};
Listing listAll(Plugin& plugin, const std::wstring& path);
std::wstring nameOf(const WIN32_FIND_DATAW& record);
uint64_t sizeOf(const WIN32_FIND_DATAW& record);
