// Field values of the entries a host path names, for callers on any thread.
//
// A file manager asks every field of every row it shows, one call each, with
// the entry's whole path. So what the last lookups resolved is kept: the last
// entry, and for the last two folders (one per panel of a two-panel file
// manager) the folder's node and an index of its entries by name, built on
// the first lookup in the folder. A lookup in a folder already indexed takes
// constant time. The index is a power-of-two table of node pointers at most
// 3/4 full: 11 to 22 bytes per entry in a 64-bit build, half that in a
// 32-bit one, with the folder's path besides.
//
// Every lookup holds the table guard (catalog_table.h) from the path to the
// copy of the value; what it keeps is forgotten when the slots or the kept
// search results (catalog_search.h) change.
#pragma once

#include "platform/platform.h"
#include <stdint.h>

#include "catalog/catalog_table.h"
#include "catalog/entry_fields.h"

enum FieldFound : int32_t {
    FoundNothing,  // the path names no entry of a loaded catalog
    FoundEmpty,    // the entry has no such value
    FoundNumber,
    FoundText,
};

// A value copied out of the tree, so that it can be converted for the host
// once the guard is given back.
struct FieldValue {
    int32_t number;
    int32_t length;  // of `text`, without its terminator
    char text[FieldTextSize];  // UTF-8, on one line
};

// The value of `field` of the entry that `path` names in `table`'s catalogs:
// a catalog (a path of one component; it has no values) or an element that
// its folder lists. A catalog that is not loaded yet is not loaded here,
// since the listing thread would then wait for a load it did not ask for:
// its entries name nothing until a listing has loaded it. A path into a
// results folder gives the values of the same entry in its catalog.
FieldFound lookUpField(CatalogTable& table, const WCHAR* path, EntryField field, FieldValue* value);

// Releases what the lookups keep.
void forgetFieldLookups();
