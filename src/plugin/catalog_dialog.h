// The plug-in's own windows for its catalogs: the platform's open-file dialog
// for a catalog file, and the dialog that lists, adds, changes, reorders and
// removes the configured catalogs. On Linux, which has neither, the host's
// request callback asks for the file and tells the list
// (posix/catalog_prompts.cpp). Texts and dialogs come from `resources`
// (the plug-in's module) in the thread's UI language; messages go through
// the host's requests that the caller passes.
#pragma once

#include "platform/platform.h"

#include "catalog/catalog_rules.h"
#include "plugin/host_requests.h"
#include "res/resource_ids.h"

static_assert(IDS_RULE_BASE + RuleTooMany == IDS_RULE_TOO_MANY &&
                  IDS_RULE_BASE + RulePathLineBreak == IDS_RULE_PATH_LINE_BREAK &&
                  IDS_RULE_BASE + RulePathControl == IDS_RULE_PATH_CONTROL,
              "one message per rule, in the rules' order");

// The message for a broken rule.
inline UINT ruleText(CatalogRule rule) { return IDS_RULE_BASE + (UINT)rule; }

// A new catalog's default name: the file's name without its folder and
// extension; a ".gz" or ".bz2" goes with the extension before it
// ("photos.xml.bz2" gives "photos"). Always terminated.
void catalogNameFromPath(const WCHAR* path, WCHAR* name, int capacity);

// The mark of a configured line in the list of catalogs, in the UI language:
// for a line that is no catalog (CatalogEntry::isCatalog), " (" and the rule
// it breaks as "not shown as a catalog: ..." and ")"; empty for a catalog.
// Always terminated, cut to `capacity` units.
void lineMark(HMODULE resources, const CatalogLine& line, WCHAR* mark, int capacity);
// The mark of a line in the list of catalogs, or empty: for the catalog of
// that name and file that did not open, "does not open: " and what went
// wrong, in one line. Always terminated.
void catalogLineMark(HMODULE resources, const CatalogLine& line, WCHAR* mark, int capacity);

// The open-file dialog, owned by `owner`, for catalogs or all files. A name
// that does not exist yet is accepted. `path` may hold the current file on
// entry. True with the full path; false on Cancel, on failure, or when the
// path does not fit in `capacity` units; `path` is then unchanged. comdlg32
// is loaded for the call only. Where the platform has no such dialog, the
// path is asked for through `requests`.
bool chooseCatalogFile(HWND owner, HMODULE resources, const HostRequests& requests, WCHAR* path, DWORD capacity);

// The catalogs dialog, modal to `owner`, over a copy of `list`. True on OK
// with `list` holding the new list; false on Cancel (or when the dialog could
// not be shown) with `list` as it was. Every change is checked with
// checkCatalogLine and a broken rule is shown through `requests` and changes
// nothing. Files are never touched.
bool editCatalogs(HWND owner, HMODULE resources, const HostRequests& requests, CatalogList& list);
