// The rules every added or changed catalog line is held to.
#include "catalog/catalog_rules.h"

#include "platform/platform.h"
#include <string.h>

// Names are told apart as the listings find them (see path_resolution.cpp):
// two names this comparison calls equal could never both be opened.
static bool nameTaken(const CatalogList& list, int32_t index, const char* name) {
    int32_t count = list.count < CatalogSlots ? list.count : CatalogSlots;
    for (int32_t line = 0; line < count; ++line) {
        if (line != index && compareNames(list.lines[line].name, name) == 0) return true;
    }
    return false;
}

CatalogRule checkCatalogLine(const CatalogList& list, int32_t index, const char* name, const char* path) {
    if (index < 0 || index > list.count || index >= CatalogSlots) return RuleTooMany;
    if (!name) name = "";
    if (!path) path = "";
    size_t nameSize = strlen(name);
    if (nameSize == 0) return RuleNameEmpty;
    if (nameSize >= sizeof(CatalogLine::name)) return RuleNameTooLong;
    if (strchr(name, '=')) return RuleNameHasEquals;
    if (name[0] == ';' || name[0] == '[') return RuleNameBadStart;
    if (nameTaken(list, index, name)) return RuleNameTaken;
    size_t pathSize = strlen(path);
    if (pathSize == 0) return RulePathEmpty;
    if (pathSize >= sizeof(CatalogLine::path)) return RulePathTooLong;
    return RuleKept;
}
