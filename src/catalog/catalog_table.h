// The configured catalogs: display names, file paths and, once loaded, documents.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "catalog/owned_handle.h"

struct XmlDocument;

enum : int32_t { CatalogSlots = 10 };

struct CatalogEntry {
    XmlDocument* document;  // owned; null until the catalog has been loaded
    uint32_t header;        // the file's first four bytes, little-endian
    char name[64];          // UTF-8 display name
    char path[260];         // UTF-8 path of the catalog file

    // Opens the catalog file for reading, inheritable; empty when it cannot be opened.
    FileHandle openFile() const;
    // The file's last-write time, or both words 0xFFFFFFFF when it cannot be opened.
    FILETIME lastWriteTime() const;
    // Loading and releasing the document: ensureLoaded and release in catalog_loading.h.
};

struct CatalogTable {
    int32_t count;
    CatalogEntry slots[CatalogSlots];

    // Fills names, paths and count from the section "vexal1" of the file.
    void readConfiguration(const char* configFile);
    // Destroys every slot's document, from the last slot to the first.
    void releaseAll();
};

// Zero when the library is loaded; lives until it is unloaded.
extern CatalogTable catalogTable;
