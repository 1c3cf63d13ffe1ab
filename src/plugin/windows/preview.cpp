// Stored thumbnails as previews, for the host's thumbnail view (Windows
// hosts only). The host asks from a thread of that view while listings run
// on its main thread, so the thumbnail's bytes are copied under the table
// guard, as the content fields read the catalog, and decoded after it is
// given back: a re-read or release of the catalog meanwhile does not touch
// the copy, and a listing waits at most for the copy.
#include "plugin/plugin.h"

#include <stdlib.h>

#include "catalog/catalog_table.h"
#include "catalog/path_resolution.h"
#include "catalog/stored_contents.h"
#include "platform/preview_bitmap.h"

namespace {

int previewOf(const WCHAR* path, int width, int height, HBITMAP* bitmap) {
    uint32_t length = 0;
    unsigned char* thumbnail;
    {
        TableGuard guard;
        thumbnail = copyStoredThumbnail(resolveLoadedPath(catalogTable, path), &length);
    }
    if (!thumbnail) return FS_BITMAP_NONE;
    *bitmap = os::previewBitmap(thumbnail, length, width, height);
    free(thumbnail);
    // The bitmap depends on the catalog alone, so the host may keep it.
    return *bitmap ? FS_BITMAP_EXTRACTED | FS_BITMAP_CACHE : FS_BITMAP_NONE;
}

}  // namespace

// The platform calls on the way may change the thread's last-error code,
// which the host does not expect from this call.
PLUGIN_API int WINAPI FsGetPreviewBitmapW(WCHAR* remoteName, int width, int height, HBITMAP* returnedBitmap) {
    DWORD callerError = os::hostErrorCode();
    char* traced = remoteName ? tracePath(remoteName) : nullptr;
    traceLine("%s(%s,%d,%d)\n", "FsGetPreviewBitmapW", traced ? traced : "", width, height);
    free(traced);
    int result = FS_BITMAP_NONE;
    if (returnedBitmap) *returnedBitmap = nullptr;
    if (remoteName && returnedBitmap) result = previewOf(remoteName, width, height, returnedBitmap);
    os::setHostErrorCode(callerError);
    return result;
}

PLUGIN_API int WINAPI FsGetPreviewBitmap(char* remoteName, int width, int height, HBITMAP* returnedBitmap) {
    if (returnedBitmap) *returnedBitmap = nullptr;
    WCHAR widePath[MAX_PATH];
    if (!remoteName || !os::hostCodePageToUtf16(remoteName, -1, widePath, MAX_PATH)) return FS_BITMAP_NONE;
    return FsGetPreviewBitmapW(widePath, width, height, returnedBitmap);
}
