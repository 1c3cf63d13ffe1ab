// Node listings: the listed children of a catalog, media or directory element.
#include "plugin/plugin.h"

#include "catalog/entry_records.h"
#include "catalog/path_resolution.h"
#include "catalog/time_markers.h"
#include "res/resource_ids.h"
#include "xml/xml_document.h"

static XmlNode* nextListed(XmlNode* node) {
    for (node = node->next; node; node = node->next) {
        if (classifyNode(node, ListedKinds)) return node;
    }
    return nullptr;
}

// The folder of a catalog that does not open lists one file that says so
// (opening it tells why), read-only, size 0 and no time. Nothing below it.
static HANDLE listNotOpening(WIN32_FIND_DATAW* record, DWORD* error) {
    FindHandle* handle = newFindHandle(nullptr, true);
    if (!handle) {
        *error = ERROR_NOT_ENOUGH_MEMORY;
        return INVALID_HANDLE_VALUE;
    }
    record->dwFileAttributes = FILE_ATTRIBUTE_READONLY;
    record->ftLastWriteTime = NoTime;
    os::loadString(pluginModule, IDS_NOT_OPEN_ENTRY, record->cFileName, MAX_PATH);
    return (HANDLE)handle;
}

HANDLE findFirstNode(const WCHAR* path, WIN32_FIND_DATAW* record, DWORD* error) {
    XmlNode* node = resolvePath(catalogTable, path);
    if (!node) {
        const CatalogEntry* catalog = catalogOfFolder(catalogTable, path);
        if (catalog && catalog->loadFailed) return listNotOpening(record, error);
    }
    return findFirstIn(node, record, error);
}

HANDLE findFirstIn(XmlNode* node, WIN32_FIND_DATAW* record, DWORD* error) {
    if (!classifyNode(node, ContainerKinds)) return INVALID_HANDLE_VALUE;
    XmlNode* first = node->findChildIf(Element, hasKind, ListedKinds);
    if (!first) {
        *error = ERROR_NO_MORE_FILES;
        return INVALID_HANDLE_VALUE;
    }
    FindHandle* handle = newFindHandle(first, true);
    if (!handle) {
        *error = ERROR_NOT_ENOUGH_MEMORY;
        return INVALID_HANDLE_VALUE;
    }
    fillFindData(first, record);
    return (HANDLE)handle;
}

BOOL findNextNode(FindHandle* handle, WIN32_FIND_DATAW* record, DWORD* error) {
    if (handle->current) handle->current = nextListed(handle->current);
    if (fillFindData(handle->current, record)) return TRUE;
    *error = ERROR_NO_MORE_FILES;
    return FALSE;
}
