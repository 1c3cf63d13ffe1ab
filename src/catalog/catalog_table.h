// The configured catalogs: display names, file paths and, once loaded, documents.
#pragma once

#include "platform/platform.h"
#include <stdint.h>

#include "catalog/load_failure.h"
#include "platform/owned_handle.h"

struct XmlDocument;

// What tells that a file has changed since it was last read: whether it
// opened, its size and its last-write time.
struct FileStamp {
    bool found;
    uint64_t size;
    FILETIME written;

    bool operator==(const FileStamp& other) const;
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};
// The stamp of an open file; of a file that did not open (the invalid handle), not found.
FileStamp fileStampOf(HANDLE file);

enum : int32_t { CatalogSlots = 10 };
// A name's and a path's bytes with their terminating zero.
enum : int32_t { CatalogNameSize = 64, CatalogPathSize = 260 };

// Display names are equal as the listings find them: the platform's
// case-sensitive comparison. On Windows it is locale-aware and reads the
// UTF-8 bytes as ANSI text, so what it ignores in the thread's locale (such as
// a lone byte 0xAD, the soft hyphen of code page 1252) is ignored here too;
// on POSIX systems it compares byte for byte.
bool sameCatalogName(const char* one, const char* other);

// The section of the configuration file that lists the catalogs, one per line.
constexpr char SectionName[] = "vexal1";

struct CatalogEntry {
    XmlDocument* document;       // owned; null until the catalog has been loaded
    uint32_t header;             // the file's first four bytes, little-endian
    char name[CatalogNameSize];  // UTF-8 display name
    char path[CatalogPathSize];  // UTF-8 path of the catalog file
    // Set when the last load failed, with why (load_failure.h): the folder
    // then says so. A failure in the file's text, with the file's stamp
    // before the load, is tried again only once the file has changed; one
    // outside it (the file not opened, no filter, no memory) at every access.
    bool loadFailed;
    bool failedOnText;
    FileStamp failedStamp;
    char finding[FindingSize];

    // False for a line whose name or path is not text the host can show and
    // give back (checkReadLine): it keeps its slot, so that the list written
    // back keeps the line, but is neither listed nor opened.
    bool isCatalog() const;
    // Opens the catalog file for reading, inheritable, into `file` (empty when
    // it cannot be opened; the outcome and the system's code tell why).
    os::Result openFile(os::HandleOrInvalid& file) const;
    // The file's last-write time, or UnknownTime when it cannot be opened.
    FILETIME lastWriteTime() const;
    // Loading and releasing the document: ensureLoaded and release in catalog_loading.h.

    // Puts `loaded` into the slot (null empties it) under the table guard and
    // gives the document the slot held, which the caller then owns.
    XmlDocument* exchangeDocument(XmlDocument* loaded);
};

// Field values are asked from other threads than the listings (entry_fields.h).
// Such a lookup holds the table guard for the time of one lookup. Whatever
// changes what the slots hold takes the guard too: a re-read's update of the
// names, paths and count, and a document put into a slot or taken out of it
// (exchangeDocument). So a lookup never meets a slot half written, nor a
// document being destroyed: a document is destroyed only once no slot holds
// it. Reading a catalog does not hold the guard, so a lookup waits at most
// for a re-read's update, and a listing at most for one lookup. One guard
// serves every table.
struct TableGuard {
    TableGuard();
    ~TableGuard();
    TableGuard(const TableGuard&) = delete;
    TableGuard& operator=(const TableGuard&) = delete;
};
// Counts the changes to what the slots hold; read under the guard. What a
// lookup keeps from the slots stays good while the count stays the same.
uint32_t tableChanges();

// A document that a re-read of the table took over from its slot, with the
// file it was loaded from.
struct KeptDocument {
    XmlDocument* document;
    char path[CatalogPathSize];
};

struct CatalogTable {
    int32_t count;
    CatalogEntry slots[CatalogSlots];
    // Every document loaded before the last re-read, owned here and lent to
    // the slots that name its file. One that no slot names any more stays,
    // since the host may still hold a listing into it.
    KeptDocument* kept;
    int32_t keptCount;
    int32_t keptCapacity;
    // The configuration file's stamp at the last read, taken before it.
    FileStamp configStamp;

    // Fills names, paths and count from the section SectionName of the file. A
    // slot gets the document already loaded from its file, if any, and no
    // other. False, with the table as it was, when there is no memory to keep
    // the loaded documents.
    bool readConfiguration(const char* configFile);
    // Reads it again, by the same rules, when the file's stamp differs from
    // the last read's, so that lines edited by hand show; false only when a
    // re-read failed.
    bool refreshConfiguration(const char* configFile);
    // Destroys every document, each once: the slots' own, from the last slot
    // to the first, then the kept ones.
    void releaseAll();

    // The first slot in use that is a catalog and whose name is `name` (UTF-8), or null.
    CatalogEntry* slotNamed(const char* name);
    // The kept document loaded from `path`, or null.
    XmlDocument* keptFor(const char* path) const;
    bool isKept(const XmlDocument* document) const;
};

// Zero when the library is loaded; lives until it is unloaded.
extern CatalogTable catalogTable;
