// Loading a catalog on first use: plain text straight from the file, gzip and
// bzip2 through an external filter program whose output arrives by a pipe.
#pragma once

#include "platform/platform.h"
#include <stdint.h>

#include "platform/owned_handle.h"

struct CatalogEntry;

// Loads the entry's catalog on first use; true when its `document` can be
// browsed. A failed load keeps nothing, so the next call tries again. Leaves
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
os::HandleOrNull startFilter(os::HandleOrInvalid file, const char* command);
