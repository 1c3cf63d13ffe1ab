// Loading a catalog on first use: plain text straight from the file, gzip and
// bzip2 through an external filter program whose output arrives by a pipe.
#pragma once

#include "platform/platform.h"
#include <stdint.h>

#include "catalog/owned_handle.h"

struct CatalogEntry;

// Loads the entry's catalog on first use; true when its `document` can be
// browsed. A failed load keeps no document; it sets `loadFailed` and the
// entry's finding. One that failed on the file's text is tried again only
// once the file's size or time has changed, so a mended catalog opens
// without a restart and an unchanged one is not read again; any other
// failure at every call. Leaves
// the caller's last-error code as it was.
bool ensureLoaded(CatalogEntry& entry);
// Destroys the entry's document, if any.
void release(CatalogEntry& entry);

// The file's first four bytes as a little-endian word; only these two exact
// forms select a filter, anything else is read as plain text.
enum : uint32_t {
    HeaderGzip = 0x00088B1F,   // 1F 8B 08 00: deflate, no flags
    HeaderBzip2 = 0x31685A42,  // "BZh1": block size 1
};

// The filter program that decompresses a file whose first four bytes are
// `header`: "gunzip" or "bunzip2", null for plain text.
const char* filterFor(uint32_t header);

// Starts the filter `command` (UTF-8) with the catalog file as its standard
// input, and gives the read end of the pipe that carries its output; empty
// when the filter does not start. The file is taken either way and closed
// before the return: once started, the child reads its own copy, and a caller
// whose filter did not start has nothing more to read the file for.
KernelHandle startFilter(FileHandle file, const char* command);

// Starting `command` as a child: startChild in platform/platform.h.

// Windows only: the module whose directory is searched for the filters: the plug-in's DLL
// (or the program that links this code).
HMODULE moduleOfThisCode();
// The directories searched for a filter program, in order, separated by
// SearchPathSeparator; never the current directory, and no empty element.
// On Windows: the host program's directory, the directory of `plugin` (none
// when null), the system directories, the Windows directory, then PATH. On
// POSIX systems: the folder of `plugin` (a dlopen handle; of this code when
// null), then the absolute folders of PATH. The caller frees the result.
WCHAR* filterSearchPath(HMODULE plugin);
// The full path of the filter program `name` (on Windows ".exe" added when
// it has no extension) on that search path, or null. The caller frees the result.
WCHAR* findFilterProgram(const WCHAR* name, HMODULE plugin);
