// State shared by the entry points of the host interface.
#pragma once

#include "platform/platform.h"
#include <stdint.h>

#include "plugin/plugin_interface.h"

struct XmlNode;

// On every definition of an export, so that one that differs from its
// prototype fails to compile; it also makes the export visible where the
// build hides everything else.
#define PLUGIN_API extern "C" ExportedFromPlugin

// The state of one listing; the host holds its address between FsFindFirstW
// and FsFindClose.
struct FindHandle {
    int32_t index;     // incremented by every FsFindNextW (the root's: to the next catalog's slot)
    XmlNode* current;  // node listing: the entry delivered last; null once it has ended
    // Set for node listings, so that a node listing whose `current` has run out
    // keeps reporting its end instead of turning into a root listing.
    bool nodeListing;
    // A listing inside a results folder: which result (0 for none), the
    // entry to deliver next and where the listed ones end (find_folder.h).
    uint32_t foundSerial;
    uint32_t foundNext;
    uint32_t foundEnd;
    bool foundCatalogs;  // the results folder itself, which lists catalogs
    // An archive's folder: its records, in the same block as the handle
    // (so FsFindClose frees both), and how many; null for any other listing.
    const WIN32_FIND_DATAW* archiveRecords;
    int32_t archiveCount;
};

extern HMODULE pluginModule;
// The configuration file's name from the last FsSetDefaultParams (ANSI code
// page); empty before the first.
extern char configFileName[ConfigPathBytes];

// Writes one formatted line to the trace (at most 1023 characters; see
// sendTraceLine for where it goes).
void traceLine(const char* format, ...);
// A host's path as UTF-8 for a trace line; null when there is no memory for
// it. The caller frees the result.
char* tracePath(const WCHAR* path);

// The two halves of every listing: the root ("\") and the nodes of a catalog.
// Each gives the error code for the host in `error`, or NoError for none.
enum : DWORD { NoError = 0 };
HANDLE findFirstRoot(WIN32_FIND_DATAW* record, DWORD* error);
BOOL findNextRoot(FindHandle* handle, WIN32_FIND_DATAW* record, DWORD* error);
HANDLE findFirstNode(const WCHAR* path, WIN32_FIND_DATAW* record, DWORD* error);
// The listing of a catalog's container node, as a node listing gives it.
HANDLE findFirstIn(XmlNode* node, WIN32_FIND_DATAW* record, DWORD* error);
BOOL findNextNode(FindHandle* handle, WIN32_FIND_DATAW* record, DWORD* error);

FindHandle* newFindHandle(XmlNode* current, bool nodeListing);
// Sets every field of a listing handle made elsewhere (an archive's, which
// carries its records in the same block) as newFindHandle sets its own.
void startFindHandle(FindHandle* handle, XmlNode* current, bool nodeListing);
// Whether `path` names a file entry with a stored member list, which lists
// as a folder.
bool isArchiveEntry(const WCHAR* path);
// A listing of an archive's folder over copies of its records.
FindHandle* newArchiveHandle(const WIN32_FIND_DATAW* records, int32_t count);

// Tells the host's progress callback (the wide one when it gave both) how far
// a copy from `source` to `target` is; true when the user aborted. False
// when the host gave no callback.
bool reportProgress(const WCHAR* source, const WCHAR* target, int percent);
