// "Find in catalogs": the root's second entry, the question for what to find,
// the search over every configured catalog, and the listings of the results
// folders it leaves at the root.
#pragma once

#include "platform/platform.h"

#include "catalog/catalog_search.h"

struct FindHandle;

// The root's second entry, in the record the root listing passes.
void fillFindEntry(WIN32_FIND_DATAW* record);
// The results folder `index` (0 the newest) as a root entry; false when there
// are no more.
bool fillFoundFolder(int32_t index, WIN32_FIND_DATAW* record);

// "\" and the second entry's name in either language.
bool isFindEntry(const WCHAR* path);
// "\" and the name of a kept results folder (a trailing "\" allowed).
bool isFoundFolder(const WCHAR* path);
// "open" on the second entry: asks, searches, and on a hit writes the
// results folder's path into `remoteName` (MAX_PATH units) for the host to
// change to. Gives the FsExecuteFileW result.
int findInCatalogs(HWND mainWindow, WCHAR* remoteName);

// Listings below a results folder: `place` as FoundResults::resolve gave it.
HANDLE findFirstFound(const FoundPlace& place, WIN32_FIND_DATAW* record, DWORD* error);
BOOL findNextFound(FindHandle* handle, WIN32_FIND_DATAW* record, DWORD* error);
