// The library entry point and the host's entry points for start-up and listings.
#include "plugin/plugin.h"

#include <stdlib.h>
#include <string.h>

#include "catalog/catalog_search.h"
#include "catalog/catalog_table.h"
#include "plugin/find_folder.h"
#include "platform/local_file.h"
#include "plugin/host_requests.h"
#include "res/resource_ids.h"

HMODULE pluginModule;
char configFileName[ConfigPathBytes];

// Stored as the host passes them; the request callbacks are called through
// hostRequests, the progress callbacks by reportProgress.
static int32_t pluginNumber;
static void* narrowCallbacks[3];
static void* wideCallbacks[3];

static void storeCallbacks(void** set, int number, void* progress, void* log, void* request) {
    pluginNumber = number;
    set[0] = progress;
    set[1] = log;
    set[2] = request;
}

// A host that calls both gives the same number to both; the wide callback
// is used when there is one.
typedef int(WINAPI* ProgressProcW)(int pluginNumber, WCHAR* source, WCHAR* target, int percent);
typedef int(WINAPI* ProgressProcA)(int pluginNumber, char* source, char* target, int percent);

bool reportProgress(const WCHAR* source, const WCHAR* target, int percent) {
    ProgressProcW wide = (ProgressProcW)wideCallbacks[0];
    ProgressProcA narrow = (ProgressProcA)narrowCallbacks[0];
    WCHAR wideSource[MAX_PATH], wideTarget[os::LocalPathUnits];
    os::copyUnits(wideSource, source, MAX_PATH);
    os::copyUnits(wideTarget, target, os::LocalPathUnits);
    if (wide) return wide(pluginNumber, wideSource, wideTarget, percent) == 1;
    if (!narrow) return false;
    char narrowSource[MAX_PATH], narrowTarget[MAX_PATH];
    if (os::utf16ToHostCodePage(source, -1, narrowSource, MAX_PATH, nullptr) <= 0) narrowSource[0] = 0;
    if (os::utf16ToHostCodePage(target, -1, narrowTarget, MAX_PATH, nullptr) <= 0) narrowTarget[0] = 0;
    return narrow(pluginNumber, narrowSource, narrowTarget, percent) == 1;
}

PLUGIN_API int WINAPI FsInit(int number, void* progress, void* log, void* request) {
    storeCallbacks(narrowCallbacks, number, progress, log, request);
    hostRequests.pluginNumber = number;
    hostRequests.narrow = (RequestProcA)request;
    hostRequests.progressNarrow = (ProgressProcA)progress;
    return 0;
}

PLUGIN_API int WINAPI FsInitW(int number, void* progress, void* log, void* request) {
    traceLine("%s(%d,%p,%p,%p)\n", "FsInitW", number, progress, log, request);
    storeCallbacks(wideCallbacks, number, progress, log, request);
    hostRequests.pluginNumber = number;
    hostRequests.wide = (RequestProcW)request;
    hostRequests.progressWide = (ProgressProcW)progress;
    return 0;
}

// Only the configuration file's name is read. It is kept for writing the
// catalogs later: a host may call this before FsInit, and again after it, so
// the last call's name counts.
PLUGIN_API void WINAPI FsSetDefaultParams(DefaultParams* params) {
    if (!params) return;
    os::copyText(configFileName, params->configFile, ConfigPathBytes);
    catalogTable.readConfiguration(configFileName);
}

PLUGIN_API int WINAPI FsGetDefRootName(char* buffer, int size) {
    traceLine("%s(%p,%d)\n", "FsGetDefRootName", buffer, size);
    return os::loadHostCodePageString(pluginModule, IDS_ROOT_NAME, buffer, size);
}

// The path for the trace line. It is written as UTF-8, so that every character
// of the host's path shows in the trace, whatever the ANSI code page can hold.
// The caller frees the result; null when there is no memory for it.
char* tracePath(const WCHAR* path) {
    int size = os::utf16ToUtf8(path, -1, nullptr, 0);
    char* text = size > 0 ? (char*)malloc(size) : nullptr;
    if (text) os::utf16ToUtf8(path, -1, text, size);
    return text;
}

// The listings report ERROR_NO_MORE_FILES and nothing else. The platform calls
// made on the way (opening catalog files, loading strings) may change the
// thread's last-error code, so every other outcome hands the caller's code back.
PLUGIN_API HANDLE WINAPI FsFindFirstW(const WCHAR* path, WIN32_FIND_DATAW* record) {
    DWORD callerError = os::hostErrorCode();
    char* narrowPath = path ? tracePath(path) : nullptr;
    traceLine("%s(%s,%p)\n", "FsFindFirstW", narrowPath ? narrowPath : "", record);
    free(narrowPath);

    memset(record, 0, sizeof *record);
    DWORD error = NoError;
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (path && path[0] == PathSeparator && path[1] == 0) {
        handle = findFirstRoot(record, &error);
    } else if (path) {
        FoundPlace place = foundResults.resolve(catalogTable, path);
        handle = place.result ? findFirstFound(place, record, &error) : findFirstNode(path, record, &error);
    }
    os::setHostErrorCode(error == NoError ? callerError : error);
    return handle;
}

PLUGIN_API BOOL WINAPI FsFindNextW(HANDLE handle, WIN32_FIND_DATAW* record) {
    DWORD callerError = os::hostErrorCode();
    traceLine("%s(%p,%p)\n", "FsFindNextW", handle, record);
    if (!handle || handle == INVALID_HANDLE_VALUE) {
        os::setHostErrorCode(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    FindHandle* listing = (FindHandle*)handle;
    listing->index++;
    DWORD error = NoError;
    BOOL delivered = listing->foundSerial   ? findNextFound(listing, record, &error)
                     : listing->nodeListing ? findNextNode(listing, record, &error)
                                            : findNextRoot(listing, record, &error);
    os::setHostErrorCode(error == NoError ? callerError : error);
    return delivered;
}

PLUGIN_API int WINAPI FsFindClose(HANDLE handle) {
    traceLine("%s(%p)\n", "FsFindClose", handle);
    if (handle != INVALID_HANDLE_VALUE) free(handle);
    return 0;
}

FindHandle* newFindHandle(XmlNode* current, bool nodeListing) {
    FindHandle* handle = (FindHandle*)malloc(sizeof(FindHandle));
    if (handle) startFindHandle(handle, current, nodeListing);
    return handle;
}

void startFindHandle(FindHandle* handle, XmlNode* current, bool nodeListing) {
    handle->index = 0;
    handle->current = current;
    handle->nodeListing = nodeListing;
    handle->foundSerial = handle->foundNext = handle->foundEnd = 0;
    handle->foundCatalogs = false;
    handle->archiveRecords = nullptr;
    handle->archiveCount = 0;
}
