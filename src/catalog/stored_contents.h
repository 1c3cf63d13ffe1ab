// What cataloguing programs store beside a file entry: the bytes of a small
// file (all of it, or its start), a thumbnail and an archive's member list.
#pragma once

#include "platform/platform.h"
#include <stdint.h>

#include "xml/xml_document.h"

// The first child element of `entry` named `name` (byte for byte, as the
// programs write it), or null.
const XmlNode* storedElement(const XmlNode* entry, const char* name);
// The stored bytes of the element's first StoredBytes child; none (null
// bytes) when the element is absent or its hex did not read.
StoredRun storedRunOf(const XmlNode* element);

// A copy of a file entry's stored contents, made under the table guard so
// that it can be written out after the guard is given back.
struct StoredCopy {
    unsigned char* bytes;  // from malloc; null when there is nothing to copy
    uint32_t length;
    bool whole;            // the bytes are the whole file, not only its start
    FILETIME written;      // the entry's time; NoTime when it has none
    void release();
};
// False (and nothing allocated) when `entry` is no file with stored contents
// or memory is short.
bool copyStoredContents(const XmlNode* entry, StoredCopy* copy);

// A copy (from malloc, the caller frees it) of a file entry's stored
// thumbnail, made under the table guard; its length in `*length`. Null when
// `entry` is no file with a thumbnail that read, or memory is short.
unsigned char* copyStoredThumbnail(const XmlNode* entry, uint32_t* length);

// Whether `length` stored bytes are the whole file whose `size` attribute is
// `sizeText`: written in the text's unit to two decimals, as the programs
// write sizes, the length gives the same figure.
bool isWholeFile(const char* sizeText, uint64_t length);

// Renames the file part of `path` (its folder stays) to "NAME (first N
// bytes).EXT", within `capacity` units; false when it does not fit.
bool nameAsStart(WCHAR* path, int capacity, uint32_t length);
