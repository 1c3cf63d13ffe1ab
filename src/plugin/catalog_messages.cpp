// What both builds' management of catalogs shares: the message for a broken
// rule and a new catalog's default name.
#include "plugin/catalog_dialog.h"

#include <string.h>

#include "plugin/host_requests.h"
#include "plugin/plugin_text.h"
#include "res/resource_ids.h"

static_assert(IDS_RULE_BASE + RuleTooMany == IDS_RULE_TOO_MANY &&
                  IDS_RULE_BASE + RulePathTooLong == IDS_RULE_PATH_TOO_LONG,
              "one message per rule, in the rules' order");

namespace {

bool endsWith(const WCHAR* text, const WCHAR* end, int length) {
    int endLength = unitLength(end);
    return length >= endLength && compareIgnoringCase(text + length - endLength, end) == 0;
}

}  // namespace

void showRuleMessage(HWND owner, HMODULE resources, CatalogRule rule) {
    if (rule <= RuleKept || (int32_t)rule >= CatalogRuleCount) return;
    WCHAR title[128], text[512];
    loadText(resources, 1, title, 128);
    loadText(resources, IDS_RULE_BASE + rule, text, 512);
    hostRequests.showMessage(owner, title, text);
}

void catalogNameFromPath(const WCHAR* path, WCHAR* name, int capacity) {
    if (!name || capacity <= 0) return;
    name[0] = 0;
    if (!path) return;
    const WCHAR* start = path;
    for (const WCHAR* at = path; *at; ++at)
        if (*at == '\\' || *at == '/' || *at == ':') start = at + 1;
    int length = unitLength(start);
    if (endsWith(start, WIDE(".gz"), length)) length -= 3;
    else if (endsWith(start, WIDE(".bz2"), length)) length -= 4;
    int dot = length;
    while (dot > 0 && start[dot - 1] != L'.') --dot;
    // A name that is all extension (".xml") keeps it.
    if (dot > 1) length = dot - 1;
    if (length >= capacity) length = capacity - 1;
    memcpy(name, start, (size_t)length * sizeof(WCHAR));
    name[length] = 0;
}
