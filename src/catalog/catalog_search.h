// Finding entries by name in the loaded catalogs: the patterns, the cut-down
// trees that hold what matched, the few results kept, and the paths into them.
#pragma once

#include "platform/platform.h"
#include "interface_types.h"
#include <stdint.h>

#include "catalog/catalog_table.h"

struct XmlNode;

// Unicode simple case folding of one code point (status C and S).
uint32_t foldCase(uint32_t code);

// One or more patterns separated by ";": "*" any run of characters, "?" one
// character, letter case not counting. A pattern without a wildcard matches
// anywhere in a name ("nfo" is "*nfo*"). Blanks around a pattern are not
// part of it, so "*.nfo; *.txt" reads as the user means it.
struct NamePatterns {
    uint32_t* points;   // every pattern's folded code points, one after the other
    int32_t* ends;      // where each pattern's points end
    // For each pattern, where its longest run without wildcards starts and
    // how long it is: a name without that run cannot match, and most names
    // are turned down by that test alone.
    int32_t* required;
    int32_t count;      // 0: nothing to find

    // False when there is no memory; `text` is UTF-16, terminated.
    bool parse(const WCHAR* text);
    // Whether the UTF-8 name matches any pattern; a byte that is no UTF-8
    // counts as one character of its own, as the host is shown U+FFFD for it.
    bool matches(const char* name) const;
    void release();

  private:
    void requireLongestRun(int32_t start, int32_t end, int32_t* run) const;
};

// The catalog a part of a result comes from: its display name, and the
// document searched, so that the result goes when the catalog is loaded anew.
struct FoundCatalog {
    char name[CatalogNameSize];
    XmlDocument* document;
    uint32_t first;  // its document node's entry
    int32_t slot;    // where the table held it, the first place to look for it again
};

// What one search found: for each catalog with a hit, its document node and,
// in document order, the entries that matched and the folders on the way.
struct SearchResult {
    uint32_t serial;            // never 0; tells listings whether their result is still kept
    char name[MAX_PATH * 3];    // UTF-8 name of the results folder
    FILETIME time;              // when the search ran
    uint64_t matches;           // entries that matched, those inside matching folders too
    // The entries of the cut-down trees, in document order: each one's node,
    // and the index after the entries below it. A node that matched keeps
    // all it holds, so nothing below it is stored; it is marked in the
    // pointer's low bit (nodes are aligned). So an entry costs one pointer
    // and one index: 12 bytes, 8 in the 32-bit build.
    uintptr_t* nodes;
    uint32_t* ends;
    uint32_t count;
    uint32_t capacity;
    FoundCatalog catalogs[CatalogSlots];
    int32_t catalogCount;

    // Searches the loaded document of the table's `slot` and adds what
    // matches; false when there is no memory (the result is then as it was
    // before the call).
    bool addCatalog(const CatalogEntry& catalog, int32_t slot, const NamePatterns& patterns);
    // Gives back the room the entries were gathered in beyond what they use.
    void trim();
    // Whether a catalog it shows is no longer loaded from the document it
    // was searched in (loaded anew, renamed, removed).
    bool isStale(CatalogTable& table) const;
    void release();

    XmlNode* element(uint32_t index) const { return reinterpret_cast<XmlNode*>(nodes[index] & ~(uintptr_t)1); }
    // Whether the entry matched and so shows all it holds; the entries
    // directly below one that does not are index + 1, then each next one at
    // the previous one's end.
    bool whole(uint32_t index) const { return (nodes[index] & 1) != 0; }
};

// Where a path below a results folder leads. `entry` is the result's entry it
// names, or NoEntry for the results folder itself (which lists the catalogs)
// and for a node below an entry that matched, which is then `node` and lists
// as the catalog's own. `node` is always the catalog's element (or document
// node) for the place, null for the results folder itself.
struct FoundPlace {
    SearchResult* result;  // null: the path leads into no results folder
    uint32_t entry;
    XmlNode* node;
    int32_t catalog;       // the part of the result, -1 for the results folder itself
};
enum : uint32_t { NoEntry = 0xFFFFFFFF };

// The results of the last searches, newest first. Only the thread that
// lists changes them, and it does so under the table guard (catalog_table.h),
// since the field lookups of other threads read them under it.
struct FoundResults {
    enum : int32_t { Kept = 5 };
    SearchResult* results[Kept];
    int32_t count;
    uint32_t lastSerial;
    // Counts the changes to which results are kept; what a lookup keeps from
    // them stays good while the count stays the same.
    uint32_t changes;

    // Puts a finished result first; the oldest beyond five is released.
    void keep(SearchResult* result);
    // Releases every stale result.
    void dropStale(CatalogTable& table);
    // The result of this UTF-8 name, or of this serial; null when none.
    SearchResult* named(const char* name) const;
    SearchResult* withSerial(uint32_t serial) const;
    // Where a host path leads, after dropStale; a first component that names
    // a catalog leads into the catalog, not here.
    FoundPlace resolve(CatalogTable& table, const WCHAR* path);
    // The same without dropping anything, for the lookups, which hold the
    // guard and must not change the results: a stale result is still found.
    FoundPlace locate(CatalogTable& table, const WCHAR* path) const;
    void releaseAll();
};

// Zero when the library is loaded; lives until it is unloaded.
extern FoundResults foundResults;
