// The root listing: a pseudo-entry, the entry that searches, one directory
// per configured catalog, then the results of the last searches.
#include "plugin/plugin.h"

#include "catalog/catalog_table.h"
#include "plugin/find_folder.h"
#include "res/resource_ids.h"

HANDLE findFirstRoot(WIN32_FIND_DATAW* record, DWORD* error) {
    // Lines edited by hand show at the next visit of the root. A re-read
    // without memory to keep the loaded documents leaves the table as it was.
    catalogTable.refreshConfiguration(configFileName);
    FindHandle* handle = newFindHandle(nullptr, false);
    if (!handle) {
        *error = ERROR_NOT_ENOUGH_MEMORY;
        return INVALID_HANDLE_VALUE;
    }
    record->dwFileAttributes = FILE_ATTRIBUTE_READONLY;
    record->ftLastWriteTime = NoTime;
    os::loadString(pluginModule, IDS_PSEUDO_ENTRY, record->cFileName, MAX_PATH);
    return (HANDLE)handle;
}

// After the pseudo-entry: the entry that searches, the catalogs (slots whose
// line is no catalog are passed over), then the results folders, newest first.
BOOL findNextRoot(FindHandle* handle, WIN32_FIND_DATAW* record, DWORD* error) {
    if (handle->index == 1) {
        fillFindEntry(record);
        return TRUE;
    }
    while (handle->index - 2 < catalogTable.count && !catalogTable.slots[handle->index - 2].isCatalog()) ++handle->index;
    int32_t slot = handle->index - 2;
    if (slot >= catalogTable.count) {
        if (slot == catalogTable.count) foundResults.dropStale(catalogTable);
        if (fillFoundFolder(slot - catalogTable.count, record)) return TRUE;
        *error = ERROR_NO_MORE_FILES;
        return FALSE;
    }
    const CatalogEntry& entry = catalogTable.slots[slot];
    record->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    record->ftLastWriteTime = entry.lastWriteTime();
    os::utf8ToUtf16(entry.name, -1, record->cFileName, MAX_PATH);
    record->cFileName[MAX_PATH - 1] = 0;
    record->cAlternateFileName[0] = 0;
    return TRUE;
}
