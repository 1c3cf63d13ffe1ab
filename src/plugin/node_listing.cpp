// Node listings: the listed children of a catalog, media or directory element.
#include "plugin/plugin.h"

#include "catalog/entry_records.h"
#include "catalog/path_resolution.h"
#include "xml/xml_document.h"

static XmlNode* nextListed(XmlNode* node) {
    for (node = node->next; node; node = node->next) {
        if (classifyNode(node, ListedKinds)) return node;
    }
    return nullptr;
}

HANDLE findFirstNode(const WCHAR* path, WIN32_FIND_DATAW* record, DWORD* error) {
    return findFirstIn(resolvePath(catalogTable, path), record, error);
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
