// Virtual host paths into catalog trees.
#pragma once

#include "platform/platform.h"
#include <stdint.h>

#include "catalog/catalog_table.h"

struct XmlNode;

// The node a host path names in the catalogs of `table`, or null. The first
// component selects a catalog, which is loaded on first use; every further one
// steps down by `name`.
XmlNode* resolvePath(CatalogTable& table, const WCHAR* path);
// The same without loading: a catalog that is not loaded yet names nothing.
// For the lookups of other threads, which call it under the table guard.
XmlNode* resolveLoadedPath(CatalogTable& table, const WCHAR* path);

// The host path as UTF-8 components, each terminated, the last followed by
// an empty one; null when it is no path below the root. The caller frees it.
char* componentsOf(const WCHAR* path);

// The file entry that `path` names or lies below: the file and, in `rest`
// (of `capacity` bytes), the path's components after it joined by "/" ("" for
// the file itself). Null when the path names no file or lies below none.
// Loads the catalog as resolvePath does.
XmlNode* resolveFileAndRest(CatalogTable& table, const WCHAR* path, char* rest, int capacity);

// The catalog whose folder `path` is: "\" and a display name, a trailing
// "\" allowed; null for any other path. Nothing is loaded.
CatalogEntry* catalogOfFolder(CatalogTable& table, const WCHAR* path);

// NodePredicate: the element's first `name` attribute has a value equal to the
// zero-terminated UTF-8 component that `component` points to.
bool nameEquals(const XmlNode* element, uintptr_t component);
