// Loading a catalog on first use: plain text straight from the file, gzip and
// bzip2 through an external filter program whose output arrives by a pipe.
#pragma once

#include "platform/platform.h"
#include <stdint.h>

#include "platform/owned_handle.h"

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

// What a catalog file is, by its first four bytes (read as a little-endian
// word, `count` of them delivered); the file's name never counts.
// gzip: 1F 8B, method 8 (deflate) and a flag byte without the reserved bits,
// whatever else its header holds (text mark, header checksum, extra fields,
// stored name or comment, time, extra flags, system). bzip2: "BZh" and a
// block-size digit 1 to 9. Anything else is plain text, also a file that
// only begins like one of them: it fails as text that is no catalog.
enum CatalogForm { FormPlain, FormGzip, FormBzip2 };
enum : uint32_t {
    GzipMagic = 0x088B1F,         // 1F 8B 08, the first three bytes
    GzipReservedFlags = 0xE0,     // bits of the flag byte no gzip file sets
    Bzip2Magic = 0x685A42,        // "BZh", the first three bytes
};
CatalogForm formOf(uint32_t header, uint32_t count);

// The filter program that decompresses a catalog of `form`: "gunzip" or
// "bunzip2", null for plain text.
const char* filterFor(CatalogForm form);

// Starts the filter `command` (UTF-8) with the catalog file as its standard
// input, and gives the read end of the pipe that carries its output; empty
// when the filter does not start. The file is taken either way and closed
// before the return: once started, the child reads its own copy, and a caller
// whose filter did not start has nothing more to read the file for.
os::HandleOrNull startFilter(os::HandleOrInvalid file, const char* command);
