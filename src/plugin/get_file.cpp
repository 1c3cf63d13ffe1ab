// Copying out a file's stored contents: the bytes a cataloguing program
// stored of a small file (its .nfo, .diz), whole or its start. Only the
// local name the host gives is written, renamed in its folder when the bytes
// are only the file's start; nothing of the catalog decides a local path.
#include "plugin/plugin.h"

#include <stdlib.h>

#include "catalog/catalog_table.h"
#include "catalog/path_resolution.h"
#include "catalog/stored_contents.h"
#include "catalog/time_markers.h"
#include "platform/local_file.h"

namespace {

// The stored bytes into the local file `target`, whole or not at all; the
// progress is told at 0 and 100 percent, and an abort at either leaves no file.
int writeCopy(const WCHAR* remote, const WCHAR* target, const StoredCopy& copy, bool overwrite) {
    os::LocalPresence presence = os::localPresence(target);
    if (presence != os::LocalAbsent && !overwrite) return FS_FILE_EXISTS;
    if (presence == os::LocalReadOnly) return FS_FILE_WRITEERROR;
    if (reportProgress(remote, target, 0)) return FS_FILE_USERABORT;
    os::LocalDraft draft;
    if (!draft.start(target)) return FS_FILE_WRITEERROR;
    const FILETIME* written = sameTime(copy.written, NoTime) ? nullptr : &copy.written;
    if (!draft.write(copy.bytes, copy.length) || !draft.finish(written)) {
        draft.discard();
        return FS_FILE_WRITEERROR;
    }
    if (reportProgress(remote, target, 100)) {
        draft.discard();
        return FS_FILE_USERABORT;
    }
    if (!draft.place(target, overwrite)) {
        draft.discard();
        // Another program made the file meanwhile.
        return !overwrite && os::localPresence(target) != os::LocalAbsent ? FS_FILE_EXISTS : FS_FILE_WRITEERROR;
    }
    return FS_FILE_OK;
}

// `local` holds `capacity` units; the name written is put back into it, also
// with FS_FILE_EXISTS, so that the host asks about the file that is there.
int getFile(const WCHAR* remote, WCHAR* local, int capacity, int flags) {
    // A catalog is never changed, and stored bytes have no part to resume.
    if (flags & (FS_COPYFLAGS_RESUME | FS_COPYFLAGS_MOVE)) return FS_FILE_NOTSUPPORTED;
    StoredCopy copy;
    {
        // Copied under the guard: a re-read on another thread may replace the tree.
        TableGuard guard;
        if (!copyStoredContents(resolveLoadedPath(catalogTable, remote), &copy)) return FS_FILE_NOTSUPPORTED;
    }
    WCHAR target[os::LocalPathUnits];
    int result = FS_FILE_WRITEERROR;
    if (os::unitLengthBounded(local, capacity) < capacity && os::unitLength(local) < os::LocalPathUnits) {
        os::copyUnits(target, local, os::LocalPathUnits);
        if (copy.whole || nameAsStart(target, capacity < os::LocalPathUnits ? capacity : os::LocalPathUnits, copy.length)) {
            result = writeCopy(remote, target, copy, (flags & FS_COPYFLAGS_OVERWRITE) != 0);
            if (result == FS_FILE_OK || result == FS_FILE_EXISTS) os::copyUnits(local, target, capacity);
        }
    }
    copy.release();
    return result;
}

}  // namespace

PLUGIN_API int WINAPI FsGetFileW(WCHAR* remoteName, WCHAR* localName, int copyFlags, RemoteInfoStruct* info) {
    (void)info;  // the size and time the host read from the listing
    char* traced = remoteName ? tracePath(remoteName) : nullptr;
    traceLine("%s(%s,%d)\n", "FsGetFileW", traced ? traced : "", copyFlags);
    free(traced);
    if (!remoteName || !localName) return FS_FILE_NOTSUPPORTED;
    return getFile(remoteName, localName, os::LocalPathUnits, copyFlags);
}

// Over the wide one; the local name comes back in the narrow encoding, and
// a name that encoding cannot hold is not written at all.
PLUGIN_API int WINAPI FsGetFile(char* remoteName, char* localName, int copyFlags, RemoteInfoStruct* info) {
    if (!remoteName || !localName) return FS_FILE_NOTSUPPORTED;
    WCHAR wideRemote[MAX_PATH], wideLocal[MAX_PATH];
    if (!os::hostCodePageToUtf16(remoteName, -1, wideRemote, MAX_PATH)) return FS_FILE_NOTSUPPORTED;
    if (!os::hostCodePageToUtf16(localName, -1, wideLocal, MAX_PATH)) return FS_FILE_WRITEERROR;
    int result = getFile(wideRemote, wideLocal, MAX_PATH, copyFlags);
    (void)info;
    if (result == FS_FILE_OK || result == FS_FILE_EXISTS) {
        char narrow[MAX_PATH];
        if (os::utf16ToHostCodePage(wideLocal, -1, narrow, MAX_PATH, nullptr) > 0) os::copyText(localName, narrow, MAX_PATH);
    }
    return result;
}
