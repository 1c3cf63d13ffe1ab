// What the loading tests share: the generated catalogs, the filter programs,
// the program search path, and looking at this process's children.
#pragma once

#include <string>
#include <vector>

#include "plugin_host.h"

// build\tests\loading-data\<name>, written by make_catalogs.py at build time.
std::wstring dataFile(const std::wstring& name);
// build\filters\ with gunzip.exe and bunzip2.exe; build\filters\test\
// with probe.exe and noisy-gunzip.exe.
std::wstring filterDirectory();
std::wstring testFilterDirectory();

// Copies a generated catalog into the scratch directory; gives its UTF-8 path.
std::string copyData(const ScratchDirectory& scratch, const std::wstring& name,
                     const std::wstring& as = L"");
// The programs of the filter directory (gunzip.exe and bunzip2.exe; gunzip
// and bunzip2 on Linux), by name.
std::vector<std::wstring> filterProgramNames();
// Copies a program into `directory` under the name `as`, runnable there.
bool copyProgram(const std::wstring& from, const std::wstring& directory, const std::wstring& as);

// Sets this process's PATH for the time it lives, and restores it after; the
// filters are searched for there (and in the system directories).
struct ProgramPath {
    explicit ProgramPath(const std::wstring& directories);
    ~ProgramPath();
    ProgramPath(const ProgramPath&) = delete;
    ProgramPath& operator=(const ProgramPath&) = delete;

  private:
    std::wstring saved;
    bool hadPath;
};

// Makes `directory` the current directory while it lives.
struct CurrentDirectory {
    explicit CurrentDirectory(const std::wstring& directory);
    ~CurrentDirectory();
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

  private:
    std::wstring saved;
};

// The ids of running processes named gunzip.exe or bunzip2.exe (gunzip or
// bunzip2 on Linux) that
// this process started, directly or through one of them.
std::vector<DWORD> runningFilters();
// Waits until none of the filters running now, other than those in `before`,
// is running any more; gives the ids of any still running after `seconds`.
std::vector<DWORD> filtersStillRunning(const std::vector<DWORD>& before, int seconds);
// Waits a twentieth of a second.
void pauseBriefly();

// The number of open handles in this process.
DWORD processHandleCount();
// The number of threads of this process, the calling one included.
DWORD processThreadCount();
// The number of the process's heaps; null from processHeapCountUnavailable()
// where the platform can count them (Windows: every document has a heap).
DWORD processHeapCount();
const char* processHeapCountUnavailable();

// True when no one holds the file open: on Windows it can be opened for
// writing with no sharing at all; on Linux no descriptor of this process
// names it.
bool nobodyHoldsFile(const std::wstring& path);
