// "Find in catalogs": the question, the search with its progress, the naming
// of the results folder, and the listings inside it.
#include "plugin/find_folder.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "catalog/catalog_loading.h"
#include "catalog/entry_records.h"
#include "plugin/host_requests.h"
#include "plugin/plugin.h"
#include "plugin/plugin_text.h"
#include "res/resource_ids.h"
#include "xml/xml_document.h"

namespace {

enum : int {
    AnswerUnits = 1024,
    // The pattern as a name shows at most this many units; a longer one is
    // cut and ends in "…", so that the folder's path fits the host's MAX_PATH.
    ShownPatternUnits = 120,
    // A search that takes longer shows the host's progress.
    ProgressAfterMilliseconds = 1000,
};

const WCHAR Ellipsis = 0x2026;

// The last search, offered again the next time.
WCHAR lastSearch[AnswerUnits];

// The path's first component, without the separator before it and one after it.
bool rootChildIs(const WCHAR* path, const WCHAR* name) {
    if (!path || path[0] != PathSeparator || !name[0]) return false;
    int length = os::unitLength(name);
    for (int i = 0; i < length; ++i)
        if (path[1 + i] != name[i]) return false;
    const WCHAR* rest = path + 1 + length;
    return rest[0] == 0 || (rest[0] == PathSeparator && rest[1] == 0);
}

}  // namespace

void fillFindEntry(WIN32_FIND_DATAW* record) {
    record->dwFileAttributes = FILE_ATTRIBUTE_READONLY;
    record->ftLastWriteTime = NoTime;
    record->nFileSizeHigh = record->nFileSizeLow = 0;
    loadText(pluginModule, IDS_FIND_ENTRY, record->cFileName, MAX_PATH);
    record->cAlternateFileName[0] = 0;
}

bool fillFoundFolder(int32_t index, WIN32_FIND_DATAW* record) {
    if (index < 0 || index >= foundResults.count) return false;
    const SearchResult& result = *foundResults.results[index];
    record->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    record->ftLastWriteTime = result.time;
    record->nFileSizeHigh = record->nFileSizeLow = 0;
    fromUtf8(result.name, record->cFileName, MAX_PATH);
    record->cAlternateFileName[0] = 0;
    return true;
}

bool isFindEntry(const WCHAR* path) {
    for (os::StringLanguage language : TextLanguages) {
        WCHAR name[MAX_PATH];
        loadTextIn(pluginModule, language, IDS_FIND_ENTRY, name, MAX_PATH);
        if (name[0] && path && path[0] == PathSeparator && os::compareIgnoringCase(path + 1, name) == 0) return true;
    }
    return false;
}

bool isFoundFolder(const WCHAR* path) {
    for (int32_t i = 0; i < foundResults.count; ++i) {
        WCHAR name[MAX_PATH];
        fromUtf8(foundResults.results[i]->name, name, MAX_PATH);
        if (rootChildIs(path, name)) return true;
    }
    return false;
}

// --- The search ---

namespace {

// The pattern as every host takes it in a name: "*" as "…", and the
// characters no file name may hold (control characters too) as "_".
void showPattern(const WCHAR* pattern, WCHAR* shown) {
    int used = 0;
    for (const WCHAR* at = pattern; *at; ++at) {
        if (used == ShownPatternUnits - 1) {
            // A surrogate pair is not split: its first half goes too.
            if (used > 0 && shown[used - 1] >= 0xD800 && shown[used - 1] <= 0xDBFF) --used;
            shown[used++] = Ellipsis;
            break;
        }
        WCHAR unit = *at;
        if (unit == '*') unit = Ellipsis;
        else if (unit < 0x20 || unit == 0x7F || os::findUnit(WIDE("?\\/:\"<>|"), unit)) unit = '_';
        shown[used++] = unit;
    }
    shown[used] = 0;
}

// What the user typed, without the blanks around it.
void trimmed(const WCHAR* answer, WCHAR* text, int capacity) {
    while (*answer == ' ' || *answer == '\t') ++answer;
    os::copyUnits(text, answer, capacity);
    int length = os::unitLength(text);
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t')) text[--length] = 0;
}

// "Found (12) ….nfo", with " 2", " 3" … after it while a catalog or a kept
// result has that name.
void nameResult(SearchResult& result, const WCHAR* pattern) {
    WCHAR found[64], shown[ShownPatternUnits + 1], name[MAX_PATH];
    loadText(pluginModule, IDS_FOUND, found, 64);
    showPattern(pattern, shown);
    char count[24];
    snprintf(count, sizeof count, " (%llu) ", (unsigned long long)result.matches);
    WCHAR wideCount[24];
    fromUtf8(count, wideCount, 24);
    os::copyUnits(name, found, MAX_PATH);
    os::copyUnits(name + os::unitLength(name), wideCount, MAX_PATH - os::unitLength(name));
    os::copyUnits(name + os::unitLength(name), shown, MAX_PATH - os::unitLength(name));
    int length = os::unitLength(name);
    toUtf8(name, result.name, sizeof result.name);
    for (int suffix = 2; catalogTable.slotNamed(result.name) || foundResults.named(result.name); ++suffix) {
        char number[16];
        snprintf(number, sizeof number, " %d", suffix);
        fromUtf8(number, name + length, MAX_PATH - length);
        toUtf8(name, result.name, sizeof result.name);
    }
}

// How far the search has come, once it has taken longer than a second;
// true when the user aborted it.
struct SearchProgress {
    uint64_t started = os::elapsedMilliseconds();
    bool shown = false;

    bool aborted(const CatalogEntry& catalog, int done, int total) {
        if (!shown && os::elapsedMilliseconds() - started < ProgressAfterMilliseconds) return false;
        shown = true;
        WCHAR source[MAX_PATH];
        source[0] = PathSeparator;
        fromUtf8(catalog.name, source + 1, MAX_PATH - 1);
        return hostRequests.showProgress(source, total ? done * 100 / total : 100);
    }
};

// Every configured catalog, loaded where it is not yet; one that does not
// open, and a line that is no catalog (never listed or opened), is passed
// over. Null when the user aborted (nothing is kept), and with `noMemory` set
// when the hits did not fit.
SearchResult* searchCatalogs(const NamePatterns& patterns, bool* noMemory) {
    SearchResult* result = static_cast<SearchResult*>(calloc(1, sizeof(SearchResult)));
    if (!result) {
        *noMemory = true;
        return nullptr;
    }
    result->time = os::currentTime();
    SearchProgress progress;
    int32_t total = catalogTable.count;
    for (int32_t slot = 0; slot < total; ++slot) {
        CatalogEntry& catalog = catalogTable.slots[slot];
        if (catalog.isCatalog() && ensureLoaded(catalog) && !result->addCatalog(catalog, slot, patterns)) {
            *noMemory = true;
            result->release();
            return nullptr;
        }
        if (progress.aborted(catalog, slot + 1, total)) {
            result->release();
            return nullptr;
        }
    }
    result->trim();
    return result;
}

}  // namespace

int findInCatalogs(HWND mainWindow, WCHAR* remoteName) {
    // Without a callback nothing can be asked, so nothing is searched for.
    if (!hostRequests.wide && !hostRequests.narrow) return FS_EXEC_OK;
    WCHAR title[128], prompt[256], answer[AnswerUnits];
    loadText(pluginModule, IDS_FIND_ENTRY, title, 128);
    loadText(pluginModule, IDS_FIND_PROMPT, prompt, 256);
    os::copyUnits(answer, lastSearch, AnswerUnits);
    if (!hostRequests.askText(title, prompt, answer, AnswerUnits)) return FS_EXEC_OK;
    WCHAR pattern[AnswerUnits];
    trimmed(answer, pattern, AnswerUnits);
    NamePatterns patterns = {};
    if (!patterns.parse(pattern)) {
        hostRequests.showText(mainWindow, pluginModule, IDS_FIND_NO_MEMORY);
        return FS_EXEC_ERROR;
    }
    if (patterns.count == 0) {
        patterns.release();
        return FS_EXEC_OK;
    }
    os::copyUnits(lastSearch, pattern, AnswerUnits);
    if (catalogTable.count == 0) {
        patterns.release();
        hostRequests.showText(mainWindow, pluginModule, IDS_FIND_NO_CATALOGS);
        return FS_EXEC_OK;
    }
    bool noMemory = false;
    SearchResult* result = searchCatalogs(patterns, &noMemory);
    patterns.release();
    if (noMemory) {
        hostRequests.showText(mainWindow, pluginModule, IDS_FIND_NO_MEMORY);
        return FS_EXEC_ERROR;
    }
    if (!result) return FS_EXEC_OK;
    if (result->matches == 0) {
        result->release();
        WCHAR quoted[AnswerUnits + 2];
        quoted[0] = '"';
        os::copyUnits(quoted + 1, pattern, AnswerUnits);
        os::copyUnits(quoted + os::unitLength(quoted), WIDE("\""), 2);
        hostRequests.showText(mainWindow, pluginModule, IDS_FOUND_NOTHING, quoted);
        return FS_EXEC_OK;
    }
    foundResults.dropStale(catalogTable);
    nameResult(*result, pattern);
    foundResults.keep(result);
    remoteName[0] = PathSeparator;
    fromUtf8(result->name, remoteName + 1, MAX_PATH - 1);
    return FS_EXEC_SYMLINK;
}

// --- Listings inside a results folder ---

namespace {

// A catalog of the result, as the root lists it.
void fillCatalog(const FoundCatalog& part, WIN32_FIND_DATAW* record) {
    CatalogEntry* slot = catalogTable.slotNamed(part.name);
    record->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    record->ftLastWriteTime = slot ? slot->lastWriteTime() : UnknownTime;
    fromUtf8(part.name, record->cFileName, MAX_PATH);
    record->cFileName[MAX_PATH - 1] = 0;
    record->cAlternateFileName[0] = 0;
}

// Delivers the next entry of a listing inside `result`; false at its end.
bool deliver(FindHandle* handle, const SearchResult& result, WIN32_FIND_DATAW* record) {
    if (handle->foundCatalogs) {
        if ((int32_t)handle->foundNext >= result.catalogCount) return false;
        fillCatalog(result.catalogs[handle->foundNext++], record);
        return true;
    }
    if (handle->foundNext >= handle->foundEnd) return false;
    uint32_t entry = handle->foundNext;
    handle->foundNext = result.ends[entry];
    return fillFindData(result.element(entry), record);
}

}  // namespace

HANDLE findFirstFound(const FoundPlace& place, WIN32_FIND_DATAW* record, DWORD* error) {
    const SearchResult& result = *place.result;
    bool catalogs = place.catalog < 0;
    if (!catalogs && (place.entry == NoEntry || result.whole(place.entry)))
        return findFirstIn(place.node, record, error);
    // A file that matched names nothing listable, as in its catalog.
    if (!catalogs && !classifyNode(place.node, ContainerKinds)) return INVALID_HANDLE_VALUE;
    FindHandle* handle = newFindHandle(nullptr, false);
    if (!handle) {
        *error = ERROR_NOT_ENOUGH_MEMORY;
        return INVALID_HANDLE_VALUE;
    }
    handle->foundSerial = result.serial;
    handle->foundCatalogs = catalogs;
    handle->foundNext = catalogs ? 0 : place.entry + 1;
    handle->foundEnd = catalogs ? 0 : result.ends[place.entry];
    if (!deliver(handle, result, record)) {
        free(handle);
        *error = ERROR_NO_MORE_FILES;
        return INVALID_HANDLE_VALUE;
    }
    return (HANDLE)handle;
}

// A result dropped while the host still lists it has no more entries.
BOOL findNextFound(FindHandle* handle, WIN32_FIND_DATAW* record, DWORD* error) {
    const SearchResult* result = foundResults.withSerial(handle->foundSerial);
    if (result && deliver(handle, *result, record)) return TRUE;
    *error = ERROR_NO_MORE_FILES;
    return FALSE;
}
