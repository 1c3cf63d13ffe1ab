// Managing catalogs on Linux, which gives the plug-in no dialogs of its own:
// the host's request callback asks for the catalog file's path, and the
// properties tell which catalogs are configured and how to change them.
#include "plugin/catalog_dialog.h"

#include <string.h>
#include <sys/stat.h>

#include "catalog/catalog_rules.h"
#include "plugin/host_requests.h"
#include "plugin/plugin.h"
#include "plugin/plugin_text.h"
#include "res/resource_ids.h"

enum : int { PromptUnits = 1024 };

namespace {

// A typed path, unlike one chosen in the file dialog, may be relative to the
// host's current folder, which is not the user's, or name a folder: either
// would be written and then never open. A file that does not exist yet is
// taken, as the file dialog takes it. The message for such a path, 0 for one
// that is taken; a path that breaks a rule of the lines is left to the
// rules, which tell what to mend.
UINT pathProblem(const WCHAR* path) {
    char utf8[PromptUnits * 3 + 1];
    toRuleUtf8(path, utf8, sizeof utf8);
    if (!utf8[0] || checkCatalogPath(utf8) != RuleKept) return 0;
    if (utf8[0] != '/') return IDS_PATH_NOT_FULL;
    struct stat status;
    if (stat(utf8, &status) == 0 && S_ISDIR(status.st_mode)) return IDS_PATH_IS_FOLDER;
    return 0;
}

}  // namespace

// Asks until the answer is a full path that is no folder, as the file dialog
// gives; the same answer twice ends it (a host that confirms without asking).
bool chooseCatalogFile(HWND, HMODULE resources, const HostRequests& requests, WCHAR* path, DWORD capacity) {
    if (!path || capacity == 0) return false;
    // Without a callback nothing can be asked, and no file is chosen.
    if (!requests.wide && !requests.narrow) return false;
    WCHAR title[128], prompt[256], answer[PromptUnits], previous[PromptUnits];
    loadText(resources, IDS_CHOOSE_TITLE, title, 128);
    loadText(resources, IDS_PATH_PROMPT, prompt, 256);
    os::copyUnits(answer, path, PromptUnits);
    previous[0] = 0;
    for (bool first = true;; first = false) {
        if (!requests.askText(title, prompt, answer, PromptUnits) || !answer[0]) return false;
        UINT problem = pathProblem(answer);
        if (!problem) break;
        requests.showText(nullptr, resources, problem, answer);
        if (!first && os::compareUnits(previous, answer) == 0) return false;
        os::copyUnits(previous, answer, PromptUnits);
    }
    if ((DWORD)os::unitLength(answer) >= capacity) return false;
    os::copyUnits(path, answer, (int)capacity);
    return true;
}

namespace {

// Appends UTF-16 or UTF-8 text to `text` while it fits.
struct MessageText {
    WCHAR text[PromptUnits];
    int used = 0;

    MessageText() { text[0] = 0; }
    void add(const WCHAR* part) {
        os::copyUnits(text + used, part, PromptUnits - used);
        used = os::unitLength(text);
    }
    void addUtf8(const char* part) {
        WCHAR converted[PromptUnits];
        fromUtf8(part, converted, PromptUnits);
        add(converted);
    }
};

// How to add and change catalogs, after a blank line; the text's one "%s"
// is the configuration file's name.
void addHowToChange(HMODULE resources, MessageText& how) {
    WCHAR line[512];
    loadText(resources, IDS_CATALOGS_HOW, line, 512);
    const WCHAR* mark = line;
    while (*mark && !(mark[0] == '%' && mark[1] == 's')) ++mark;
    WCHAR before[512];
    os::copyUnits(before, line, (int)(mark - line) + 1);
    how.add(WIDE("\n"));
    how.add(before);
    if (*mark) {
        how.addUtf8(configFileName);
        how.add(mark + 2);
    }
}

}  // namespace

// Tells the list and how to change it; the list itself stays as it is. Ten
// long paths fill more than a message holds: the lines that would crowd out
// how to change them are left out, and "..." says so. The last line needs
// no room for "..." after it.
bool editCatalogs(HWND owner, HMODULE resources, const HostRequests& requests, CatalogList& list) {
    WCHAR title[128], line[512];
    loadText(resources, IDS_CATALOGS_TITLE, title, 128);
    MessageText message, how;
    addHowToChange(resources, how);
    if (list.count <= 0) {
        loadText(resources, IDS_CATALOGS_NONE, line, 512);
        message.add(line);
        message.add(WIDE("\n"));
    }
    const WCHAR more[] = WIDE("...\n");
    const int moreUnits = (int)(sizeof more / sizeof more[0]) - 1;
    for (int32_t index = 0; index < list.count && index < CatalogSlots; ++index) {
        MessageText entry;
        entry.addUtf8(list.lines[index].name);
        entry.add(WIDE(" = "));
        entry.addUtf8(list.lines[index].path);
        WCHAR mark[PromptUnits];
        lineMark(resources, list.lines[index], mark, PromptUnits);
        entry.add(mark);
        entry.add(WIDE("\n"));
        WCHAR notOpen[512];
        catalogLineMark(resources, list.lines[index], notOpen, 512);
        if (notOpen[0]) {
            entry.add(WIDE("    "));
            entry.add(notOpen);
            entry.add(WIDE("\n"));
        }
        bool last = index + 1 == list.count || index + 1 == CatalogSlots;
        if (message.used + entry.used + (last ? 0 : moreUnits) + how.used >= PromptUnits) {
            message.add(more);
            break;
        }
        message.add(entry.text);
    }
    message.add(how.text);
    requests.showMessage(owner, title, message.text);
    return false;
}
