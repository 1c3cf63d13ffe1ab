// Loading a catalog on first use: plain text straight from the file, gzip and
// bzip2 through an external filter program whose output arrives by a pipe.
#pragma once

#include <windows.h>
#include <stdint.h>

// The file's first four bytes as a little-endian word; only these two exact
// forms select a filter, anything else is read as plain text.
enum : uint32_t {
    HeaderGzip = 0x00088B1F,   // 1F 8B 08 00: deflate, no flags
    HeaderBzip2 = 0x31685A42,  // "BZh1": block size 1
};

// Starts the filter `command` (UTF-8) over the open catalog file in `source`.
// True: `source` now holds the pipe's read end and the file has been closed.
// False: `source` still holds the file, which the caller still owns.
bool startFilter(HANDLE& source, const char* command);

// Starts `command` with the given standard input and with `standardOutput` as
// its standard output and standard error; true when the process was created.
bool startChild(const char* command, HANDLE standardInput, HANDLE standardOutput);

// The module whose directory is searched for the filters: the plug-in's DLL
// (or the program that links this code).
HMODULE moduleOfThisCode();
// The ";"-separated directories searched for a filter program, in order: the
// host program's directory, the directory of `plugin` (none when null), the
// system directories, the Windows directory, then PATH; never the current
// directory, and no empty element. The caller frees the result.
WCHAR* filterSearchPath(HMODULE plugin);
// The full path of the filter program `name` (".exe" added when it has no
// extension) on that search path, or null. The caller frees the result.
WCHAR* findFilterProgram(const WCHAR* name, HMODULE plugin);
