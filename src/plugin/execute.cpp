// The host's "open" and "properties" on the plug-in's entries: the root's
// first entry adds a catalog, its second searches them, the properties of
// every entry of the root (and of a catalog's or a results folder) edit the
// list, the one entry of a catalog that does not open tells why; a file
// inside a catalog has nothing to open.
#include "plugin/plugin.h"

#include <stdlib.h>
#include <string.h>

#include "catalog/catalog_config.h"
#include "catalog/catalog_table.h"
#include "catalog/path_resolution.h"
#include "plugin/catalog_dialog.h"
#include "plugin/find_folder.h"
#include "plugin/host_requests.h"
#include "plugin/plugin_text.h"
#include "res/resource_ids.h"

namespace {

// Answers and chosen paths may be longer than a line may hold, so that they
// reach the rules and their messages instead of being cut quietly.
enum : int { AnswerUnits = 1024, AnswerBytes = AnswerUnits * 3 + 1 };

// True when the message was shown.
bool tell(HWND owner, UINT id) {
    return hostRequests.showText(owner, pluginModule, id);
}

// A refusal the user has been told of is no error for the host, which would
// otherwise show a message of its own on top; one nothing could tell is.
int refusal(bool told) { return told ? FS_EXEC_OK : FS_EXEC_ERROR; }

// A message about the configuration file, which it names.
bool tellAboutConfig(HWND owner, UINT id) {
    WCHAR file[MAX_PATH];
    if (!os::hostCodePageToUtf16(configFileName, -1, file, MAX_PATH)) file[0] = 0;
    return hostRequests.showText(owner, pluginModule, id, file);
}

static_assert(IDS_CONFIG_BASE + ConfigNoFile == IDS_CONFIG_NO_FILE &&
                  IDS_CONFIG_BASE + ConfigNotReplaced == IDS_CONFIG_NOT_REPLACED,
              "one message per reason, in the reasons' order");

// Writing and reading back: false, after the message, when either failed;
// `told` says whether the message showed.
bool written(HWND owner, ConfigWrite result, bool* told) {
    if (result != ConfigWritten) {
        *told = tellAboutConfig(owner, IDS_CONFIG_BASE + (UINT)result);
        return false;
    }
    if (catalogTable.readConfiguration(configFileName)) return true;
    *told = tellAboutConfig(owner, IDS_CONFIG_NOT_REREAD);
    return false;
}

// Whether `name` is string `id` in either language the listings show it
// in, whatever the UI language is now.
bool isListedName(const WCHAR* name, UINT id) {
    for (os::StringLanguage language : TextLanguages) {
        WCHAR text[MAX_PATH];
        loadTextIn(pluginModule, language, id, text, MAX_PATH);
        if (text[0] && os::compareIgnoringCase(name, text) == 0) return true;
    }
    return false;
}

// "\" and the pseudo-entry's name.
bool isPseudoEntry(const WCHAR* path) {
    return path[0] == PathSeparator && isListedName(path + 1, IDS_PSEUDO_ENTRY);
}

// The places whose properties are the list of catalogs: every entry of the
// root ("\", its "..", the pseudo-entry, each catalog) and a catalog's
// folder with its "..". A trailing "\" is allowed.
bool isManagingPlace(const WCHAR* path) {
    if (path[0] != PathSeparator) return false;
    WCHAR place[MAX_PATH];
    os::copyUnits(place, path, MAX_PATH);
    int length = os::unitLength(place);
    if (length > 1 && place[length - 1] == PathSeparator) place[--length] = 0;
    // ".." stands for the folder it is listed in.
    if (length >= 3 && place[length - 3] == PathSeparator && place[length - 2] == '.' && place[length - 1] == '.') {
        length -= 3;
        place[length] = 0;
    }
    if (length <= 1) return true;  // the root
    return isPseudoEntry(place) || catalogOfFolder(catalogTable, place) != nullptr;
}

// "\<catalog>\<the one entry of a catalog that does not open>": its
// catalog, or null.
CatalogEntry* catalogNotOpening(const WCHAR* path) {
    const WCHAR* last = nullptr;
    for (const WCHAR* at = path; *at; ++at)
        if (*at == PathSeparator && at[1]) last = at;
    if (!last || last == path || !isListedName(last + 1, IDS_NOT_OPEN_ENTRY)) return nullptr;
    WCHAR folder[MAX_PATH];
    int length = (int)(last - path);
    if (length >= MAX_PATH) return nullptr;
    os::copyUnits(folder, path, length + 1);
    CatalogEntry* catalog = catalogOfFolder(catalogTable, folder);
    return catalog && catalog->loadFailed ? catalog : nullptr;
}

// The catalog's name and file, what went wrong and the command that tells more.
int tellWhyNotOpen(HWND mainWindow, const CatalogEntry& catalog) {
    WCHAR name[CatalogNameSize], path[CatalogPathSize], finding[FindingSize];
    fromUtf8(catalog.name, name, CatalogNameSize);
    fromUtf8(catalog.path, path, CatalogPathSize);
    fromUtf8(catalog.finding, finding, FindingSize);
    const WCHAR* details[] = {name, path, finding};
    hostRequests.showTextWith(mainWindow, pluginModule, IDS_NOT_OPEN_MESSAGE, details, 3);
    return FS_EXEC_OK;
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
bool askName(HWND owner, const CatalogList& list, const char* path, WCHAR* name, CatalogLine& line, bool* broken,
             bool* told) {
    WCHAR title[128], prompt[256];
    loadText(pluginModule, IDS_NAME_TITLE, title, 128);
    loadText(pluginModule, IDS_NAME_PROMPT, prompt, 256);
    bool asking = hostRequests.wide || hostRequests.narrow;
    WCHAR previous[AnswerUnits];
    previous[0] = 0;
    for (bool first = true;; first = false) {
        if (!hostRequests.askText(title, prompt, name, AnswerUnits)) return false;
        char utf8[AnswerBytes];
        toRuleUtf8(name, utf8, sizeof utf8);
        CatalogRule rule = checkCatalogLine(list, list.count, utf8, path);
        if (rule == RuleKept) {
            os::copyText(line.name, utf8, sizeof line.name);
            return true;
        }
        *told = tell(owner, ruleText(rule));
        bool nameRule = rule != RuleTooMany && !isPathRule(rule);
        if (!asking || !nameRule || (!first && os::compareUnits(previous, name) == 0)) {
            *broken = true;
            return false;
        }
        os::copyUnits(previous, name, AnswerUnits);
    }
}

// The root's first entry: a catalog file, its name, one more line in the
// section, and the host switches to the new catalog.
int addCatalog(HWND mainWindow, WCHAR* remoteName) {
    if (!configFileName[0]) return refusal(tell(mainWindow, IDS_NO_CONFIG_FILE));
    CatalogList list = listOfTable();
    // Before the file dialog, so no file is chosen in vain.
    if (list.count >= CatalogSlots) return refusal(tell(mainWindow, ruleText(RuleTooMany)));
    WCHAR path[AnswerUnits];
    path[0] = 0;
    if (!chooseCatalogFile(mainWindow, pluginModule, hostRequests, path, AnswerUnits)) return FS_EXEC_OK;
    CatalogLine line;
    memset(&line, 0, sizeof line);
    char utf8Path[AnswerBytes];
    toRuleUtf8(path, utf8Path, sizeof utf8Path);
    // Told before the name is asked for: no name can mend the path.
    CatalogRule pathRule = checkCatalogPath(utf8Path);
    if (pathRule != RuleKept) return refusal(tell(mainWindow, ruleText(pathRule)));
    os::copyText(line.path, utf8Path, sizeof line.path);

    WCHAR name[AnswerUnits];
    catalogNameFromPath(path, name, AnswerUnits);
    bool broken = false, told = false;
    if (!askName(mainWindow, list, line.path, name, line, &broken, &told)) return broken ? refusal(told) : FS_EXEC_OK;
    if (!written(mainWindow, appendCatalogLine(configFileName, line), &told)) return refusal(told);
    // A name has no more UTF-16 units than UTF-8 bytes: the separator and the name fit.
    remoteName[0] = PathSeparator;
    if (!os::utf8ToUtf16(line.name, -1, remoteName + 1, MAX_PATH - 1)) remoteName[1] = 0;
    return FS_EXEC_SYMLINK;
}

// The list of catalogs in the plug-in's own dialog; OK writes it whole.
int editProperties(HWND mainWindow) {
    if (!configFileName[0]) return refusal(tell(mainWindow, IDS_NO_CONFIG_FILE));
    CatalogList list = listOfTable();
    if (!editCatalogs(mainWindow, pluginModule, hostRequests, list)) return FS_EXEC_OK;
    bool told = false;
    return written(mainWindow, writeCatalogList(configFileName, list), &told) ? FS_EXEC_OK : refusal(told);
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

    if (os::compareIgnoringCase(verb, WIDE("open")) == 0) {
        if (isPseudoEntry(remoteName)) return addCatalog(mainWindow, remoteName);
        if (isFindEntry(remoteName)) return findInCatalogs(mainWindow, remoteName);
        const CatalogEntry* notOpening = catalogNotOpening(remoteName);
        if (notOpening) return tellWhyNotOpen(mainWindow, *notOpening);
        // An archive opens as the folder of its members, at its own path; any
        // other file inside a catalog has nothing to open.
        if (isArchiveEntry(remoteName)) return FS_EXEC_SYMLINK;
        return FS_EXEC_OK;
    }
    if (os::compareIgnoringCase(verb, WIDE("properties")) == 0 && (isManagingPlace(remoteName) || isFoundFolder(remoteName)))
        return editProperties(mainWindow);
    return FS_EXEC_ERROR;
}

// The narrow entry point over the wide one, converted through the narrow
// encoding as the narrow listings are.
static int executeNarrow(HWND mainWindow, char* remoteName, char* verb) {
    WCHAR wideName[MAX_PATH], wideVerb[MAX_PATH];
    wideName[0] = wideVerb[0] = 0;
    // Texts longer than the buffers are cut, as the narrow listings cut paths.
    if (!os::hostCodePageToUtf16(remoteName, -1, wideName, MAX_PATH)) wideName[MAX_PATH - 1] = 0;
    if (!os::hostCodePageToUtf16(verb, -1, wideVerb, MAX_PATH)) wideVerb[MAX_PATH - 1] = 0;
    int result = FsExecuteFileW(mainWindow, wideName, wideVerb);
    if (result != FS_EXEC_SYMLINK) return result;
    // A name the code page cannot hold would send the host to another path:
    // the catalog is added, and the host stays where it is.
    char narrowName[MAX_PATH];
    bool lossy = false;
    int bytes = os::utf16ToHostCodePage(wideName, -1, narrowName, MAX_PATH, &lossy);
    if (bytes <= 0 || lossy) return FS_EXEC_OK;
    memcpy(remoteName, narrowName, bytes);
    return FS_EXEC_SYMLINK;
}

// The caller's last-error code comes back as it was: the conversions and
// the wide entry point's own calls would leave theirs.
PLUGIN_API int WINAPI FsExecuteFile(HWND mainWindow, char* remoteName, char* verb) {
    if (!remoteName || !verb) return FsExecuteFileW(mainWindow, nullptr, nullptr);
    DWORD callerError = os::hostErrorCode();
    int result = executeNarrow(mainWindow, remoteName, verb);
    os::setHostErrorCode(callerError);
    return result;
}
