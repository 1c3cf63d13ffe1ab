// The host's "open" and "properties" on the plug-in's entries: the root's
// first entry adds a catalog, its second searches them, the properties of the
// root (or of a catalog's or a results folder) edit the list; a file inside a
// catalog has nothing to open.
#include "plugin/plugin.h"

#include <stdlib.h>
#include <string.h>

#include "catalog/catalog_config.h"
#include "catalog/catalog_table.h"
#include "plugin/catalog_dialog.h"
#include "plugin/find_folder.h"
#include "plugin/host_requests.h"
#include "plugin/plugin_text.h"
#include "res/resource_ids.h"

namespace {

// Answers and chosen paths may be longer than a line may hold, so that they
// reach the rules and their messages instead of being cut quietly.
enum : int { AnswerUnits = 1024, AnswerBytes = AnswerUnits * 3 + 1 };

void tell(HWND owner, UINT id) {
    hostRequests.showText(owner, pluginModule, id);
}

// A message about the configuration file, which it names.
void tellAboutConfig(HWND owner, UINT id) {
    WCHAR file[MAX_PATH];
    if (!narrowToUtf16(configFileName, -1, file, MAX_PATH)) file[0] = 0;
    hostRequests.showText(owner, pluginModule, id, file);
}

static_assert(IDS_CONFIG_BASE + ConfigNoFile == IDS_CONFIG_NO_FILE &&
                  IDS_CONFIG_BASE + ConfigNotReplaced == IDS_CONFIG_NOT_REPLACED,
              "one message per reason, in the reasons' order");

// Writing and reading back: false, after the message, when either failed.
bool written(HWND owner, ConfigWrite result) {
    if (result != ConfigWritten) {
        tellAboutConfig(owner, IDS_CONFIG_BASE + (UINT)result);
        return false;
    }
    if (catalogTable.readConfiguration(configFileName)) return true;
    tellAboutConfig(owner, IDS_CONFIG_NOT_REREAD);
    return false;
}

// "\" and the pseudo-entry's name in either language the listing shows it
// in, whatever the UI language is now.
bool isPseudoEntry(const WCHAR* path) {
    if (path[0] != PathSeparator) return false;
    for (StringLanguage language : TextLanguages) {
        WCHAR name[MAX_PATH];
        loadTextIn(pluginModule, language, IDS_PSEUDO_ENTRY, name, MAX_PATH);
        if (name[0] && compareIgnoringCase(path + 1, name) == 0) return true;
    }
    return false;
}

// "\" or "\<catalog>" (a trailing "\" allowed): the places whose properties
// are the list of catalogs.
bool isRootOrCatalog(const WCHAR* path) {
    if (path[0] != PathSeparator) return false;
    if (path[1] == 0) return true;
    WCHAR name[MAX_PATH];
    copyUnits(name, path + 1, MAX_PATH);
    int length = unitLength(name);
    if (length && name[length - 1] == PathSeparator) name[--length] = 0;
    if (!length || findUnit(name, PathSeparator)) return false;
    char utf8[MAX_PATH * 3];
    toUtf8(name, utf8, sizeof utf8);
    return catalogTable.slotNamed(utf8) != nullptr;
}

CatalogList listOfTable() {
    CatalogList list;
    memset(&list, 0, sizeof list);
    list.count = catalogTable.count;
    for (int32_t slot = 0; slot < list.count; ++slot) {
        memcpy(list.lines[slot].name, catalogTable.slots[slot].name, sizeof list.lines[slot].name);
        memcpy(list.lines[slot].path, catalogTable.slots[slot].path, sizeof list.lines[slot].path);
    }
    return list;
}

// Asks for the new catalog's name until it keeps the rules. A broken rule is
// shown and the question comes again with the answer given, so the user can
// mend it. It ends with false when the user cancels, and with `broken` set
// when asking again cannot help: no callback to ask through, a rule of the
// path, or the same answer once more (a host that confirms without asking).
bool askName(HWND owner, const CatalogList& list, const char* path, WCHAR* name, CatalogLine& line, bool* broken) {
    WCHAR title[128], prompt[256];
    loadText(pluginModule, IDS_NAME_TITLE, title, 128);
    loadText(pluginModule, IDS_NAME_PROMPT, prompt, 256);
    bool asking = hostRequests.wide || hostRequests.narrow;
    WCHAR previous[AnswerUnits];
    previous[0] = 0;
    for (bool first = true;; first = false) {
        if (!hostRequests.askText(title, prompt, name, AnswerUnits)) return false;
        char utf8[AnswerBytes];
        toUtf8(name, utf8, sizeof utf8);
        CatalogRule rule = checkCatalogLine(list, list.count, utf8, path);
        if (rule == RuleKept) {
            copyText(line.name, utf8, sizeof line.name);
            return true;
        }
        tell(owner, ruleText(rule));
        bool nameRule = rule != RuleTooMany && !isPathRule(rule);
        if (!asking || !nameRule || (!first && compareUnits(previous, name) == 0)) {
            *broken = true;
            return false;
        }
        copyUnits(previous, name, AnswerUnits);
    }
}

// The root's first entry: a catalog file, its name, one more line in the
// section, and the host switches to the new catalog.
int addCatalog(HWND mainWindow, WCHAR* remoteName) {
    if (!configFileName[0]) {
        tell(mainWindow, IDS_NO_CONFIG_FILE);
        return FS_EXEC_ERROR;
    }
    CatalogList list = listOfTable();
    // Before the file dialog, so no file is chosen in vain.
    if (list.count >= CatalogSlots) {
        tell(mainWindow, ruleText(RuleTooMany));
        return FS_EXEC_ERROR;
    }
    WCHAR path[AnswerUnits];
    path[0] = 0;
    if (!chooseCatalogFile(mainWindow, pluginModule, hostRequests, path, AnswerUnits)) return FS_EXEC_OK;
    CatalogLine line;
    memset(&line, 0, sizeof line);
    char utf8Path[AnswerBytes];
    toUtf8(path, utf8Path, sizeof utf8Path);
    // Told before the name is asked for: no name can mend the path.
    CatalogRule pathRule = checkCatalogPath(utf8Path);
    if (pathRule != RuleKept) {
        tell(mainWindow, ruleText(pathRule));
        return FS_EXEC_ERROR;
    }
    copyText(line.path, utf8Path, sizeof line.path);

    WCHAR name[AnswerUnits];
    catalogNameFromPath(path, name, AnswerUnits);
    bool broken = false;
    if (!askName(mainWindow, list, line.path, name, line, &broken)) return broken ? FS_EXEC_ERROR : FS_EXEC_OK;
    if (!written(mainWindow, appendCatalogLine(configFileName, line))) return FS_EXEC_ERROR;
    // A name has no more UTF-16 units than UTF-8 bytes: the separator and the name fit.
    remoteName[0] = PathSeparator;
    if (!utf8ToUtf16(line.name, -1, remoteName + 1, MAX_PATH - 1)) remoteName[1] = 0;
    return FS_EXEC_SYMLINK;
}

// The list of catalogs in the plug-in's own dialog; OK writes it whole.
int editProperties(HWND mainWindow) {
    if (!configFileName[0]) {
        tell(mainWindow, IDS_NO_CONFIG_FILE);
        return FS_EXEC_ERROR;
    }
    CatalogList list = listOfTable();
    if (!editCatalogs(mainWindow, pluginModule, hostRequests, list)) return FS_EXEC_OK;
    return written(mainWindow, writeCatalogList(configFileName, list)) ? FS_EXEC_OK : FS_EXEC_ERROR;
}

}  // namespace

PLUGIN_API int WINAPI FsExecuteFileW(HWND mainWindow, WCHAR* remoteName, WCHAR* verb) {
    char* tracedPath = remoteName ? tracePath(remoteName) : nullptr;
    char* tracedVerb = verb ? tracePath(verb) : nullptr;
    traceLine("%s(%p,%s,%s)\n", "FsExecuteFileW", mainWindow, tracedPath ? tracedPath : "",
              tracedVerb ? tracedVerb : "");
    free(tracedPath);
    free(tracedVerb);
    if (!remoteName || !verb) return FS_EXEC_ERROR;

    if (compareIgnoringCase(verb, WIDE("open")) == 0) {
        if (isPseudoEntry(remoteName)) return addCatalog(mainWindow, remoteName);
        if (isFindEntry(remoteName)) return findInCatalogs(mainWindow, remoteName);
        // A file inside a catalog has no content to open.
        return FS_EXEC_OK;
    }
    if (compareIgnoringCase(verb, WIDE("properties")) == 0 && (isRootOrCatalog(remoteName) || isFoundFolder(remoteName)))
        return editProperties(mainWindow);
    return FS_EXEC_ERROR;
}

// The narrow entry point over the wide one, converted through the narrow
// encoding as the narrow listings are.
static int executeNarrow(HWND mainWindow, char* remoteName, char* verb) {
    WCHAR wideName[MAX_PATH], wideVerb[MAX_PATH];
    wideName[0] = wideVerb[0] = 0;
    // Texts longer than the buffers are cut, as the narrow listings cut paths.
    if (!narrowToUtf16(remoteName, -1, wideName, MAX_PATH)) wideName[MAX_PATH - 1] = 0;
    if (!narrowToUtf16(verb, -1, wideVerb, MAX_PATH)) wideVerb[MAX_PATH - 1] = 0;
    int result = FsExecuteFileW(mainWindow, wideName, wideVerb);
    if (result != FS_EXEC_SYMLINK) return result;
    // A name the code page cannot hold would send the host to another path:
    // the catalog is added, and the host stays where it is.
    char narrowName[MAX_PATH];
    bool lossy = false;
    int bytes = utf16ToNarrow(wideName, -1, narrowName, MAX_PATH, &lossy);
    if (bytes <= 0 || lossy) return FS_EXEC_OK;
    memcpy(remoteName, narrowName, bytes);
    return FS_EXEC_SYMLINK;
}

// The caller's last-error code comes back as it was: the conversions and
// the wide entry point's own calls would leave theirs.
PLUGIN_API int WINAPI FsExecuteFile(HWND mainWindow, char* remoteName, char* verb) {
    if (!remoteName || !verb) return FsExecuteFileW(mainWindow, nullptr, nullptr);
    DWORD callerError = lastError();
    int result = executeNarrow(mainWindow, remoteName, verb);
    setLastError(callerError);
    return result;
}
