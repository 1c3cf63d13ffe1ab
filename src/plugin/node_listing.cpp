// Node listings: the listed children of a catalog, media or directory element.
#include "plugin/plugin.h"

#include <stdlib.h>
#include <string.h>

#include "catalog/archive_members.h"
#include "catalog/entry_records.h"
#include "catalog/path_resolution.h"
#include "catalog/time_markers.h"
#include "res/resource_ids.h"
#include "xml/xml_document.h"

// Lists the children of a catalog tree node, or the stored members of a file, through the
// FindHandle that FsFindFirstW returns and FsFindNextW passes back. findFirstNode chooses: a
// container goes to findFirstIn, a file or an unresolved path to listArchive, a catalog that
// failed to load to a listing of one entry. Node listings step through siblings from
// handle->current; archive listings count through records kept with the handle. Where a path is no
// listable folder, the error is left alone and FsFindFirstW restores the caller's code.
static XmlNode* nextListed(XmlNode* node) {
    for (node = node->next; node; node = node->next) {
        if (classifyNode(node, ListedKinds)) return node;
    }
    return nullptr;
}

// The folder of a catalog that does not open lists one file that says so
// (opening it tells why), read-only, size 0 and no time. Nothing below it.
static HANDLE listNotOpening(WIN32_FIND_DATAW* record, DWORD* error) {
    // With no current node, the next call to findNextNode has nothing to advance to and ends the
    // listing after this one entry.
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

// A file with a stored member list lists as a folder of its members, and so
// does every folder below it (archive_members.h).
static HANDLE listArchive(const WCHAR* path, WIN32_FIND_DATAW* record, DWORD* error) {
    enum : int { InnerBytes = 4096 };
    char* inner = (char*)malloc(InnerBytes);
    const XmlNode* file = inner ? resolveFileAndRest(catalogTable, path, inner, InnerBytes) : nullptr;
    const char* list = file ? archiveListOf(file) : nullptr;
    WIN32_FIND_DATAW* records = nullptr;
    int32_t count = list ? listArchiveFolder(list, inner, &records) : -1;
    free(inner);
    // A negative count means there is no member list or no such folder in it, unlike 0, an
    // existing but empty folder, which reports ERROR_NO_MORE_FILES below.
    if (count < 0) return INVALID_HANDLE_VALUE;
    FindHandle* handle = count ? newArchiveHandle(records, count) : nullptr;
    free(records);
    if (!count || !handle) {
        *error = count ? ERROR_NOT_ENOUGH_MEMORY : ERROR_NO_MORE_FILES;
        return INVALID_HANDLE_VALUE;
    }
    *record = handle->archiveRecords[0];
    return (HANDLE)handle;
}

bool isArchiveEntry(const WCHAR* path) {
    const XmlNode* node = resolvePath(catalogTable, path);
    // The member list is looked up only once the node is known to be a file.
    return classifyNode(node, KindFile) && archiveListOf(node);
}

FindHandle* newArchiveHandle(const WIN32_FIND_DATAW* records, int32_t count) {
    // Handle and records share one block, so the single free in FsFindClose releases both.
    size_t bytes = sizeof(FindHandle) + sizeof(WIN32_FIND_DATAW) * (size_t)count;
    FindHandle* handle = (FindHandle*)malloc(bytes);
    if (!handle) return nullptr;
    WIN32_FIND_DATAW* copies = (WIN32_FIND_DATAW*)(handle + 1);
    memcpy(copies, records, sizeof(WIN32_FIND_DATAW) * (size_t)count);
    // Must come before the two assignments below, since it clears archiveRecords and archiveCount.
    startFindHandle(handle, nullptr, true);
    handle->archiveRecords = copies;
    handle->archiveCount = count;
    return handle;
}

HANDLE findFirstNode(const WCHAR* path, WIN32_FIND_DATAW* record, DWORD* error) {
    XmlNode* node = resolvePath(catalogTable, path);
    if (!node) {
        const CatalogEntry* catalog = catalogOfFolder(catalogTable, path);
        if (catalog && catalog->loadFailed) return listNotOpening(record, error);
    }
    // A folder inside an archive has no node of its own, so its path arrives here unresolved;
    // listArchive finds the file and the rest of the path.
    if (!node || classifyNode(node, KindFile)) return listArchive(path, record, error);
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
    if (handle->archiveRecords) {
        // FsFindNextW has already raised the index, and record 0 went out with the first call.
        // With three records, indexes 1 and 2 are delivered and 3 ends the listing.
        if (handle->index < handle->archiveCount) {
            *record = handle->archiveRecords[handle->index];
            return TRUE;
        }
        *error = ERROR_NO_MORE_FILES;
        return FALSE;
    }
    // Once the siblings run out, current stays null, so further calls report the end again.
    if (handle->current) handle->current = nextListed(handle->current);
    if (fillFindData(handle->current, record)) return TRUE;
    *error = ERROR_NO_MORE_FILES;
    return FALSE;
}
