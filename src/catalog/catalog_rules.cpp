// The rules every added or changed catalog line is held to.
#include "catalog/catalog_rules.h"

#include "platform/platform.h"
#include <string.h>

// Names are told apart as the listings find them: two names that
// comparison calls equal could never both be opened.
static bool nameTaken(const CatalogList& list, int32_t index, const char* name) {
    int32_t count = list.count < CatalogSlots ? list.count : CatalogSlots;
    for (int32_t line = 0; line < count; ++line) {
        if (line != index && sameCatalogName(list.lines[line].name, name)) return true;
    }
    return false;
}

// What the section's reader trims around keys and values: the blank, the
// tab, the line ends, vertical tab and form feed, and the old end-of-file
// mark (Ctrl+Z).
static bool trimmedByReader(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1A';
}

static bool hasBlankEnds(const char* text, size_t size) {
    return size && (trimmedByReader(text[0]) || trimmedByReader(text[size - 1]));
}

static bool hasLineBreak(const char* text) {
    return strchr(text, '\r') || strchr(text, '\n');
}

bool isPathRule(CatalogRule rule) {
    return rule == RulePathEmpty || rule == RulePathTooLong || rule == RulePathBlankEnds ||
           rule == RulePathLineBreak;
}

CatalogRule checkCatalogLine(const CatalogList& list, int32_t index, const char* name, const char* path) {
    if (index < 0 || index > list.count || index >= CatalogSlots) return RuleTooMany;
    if (!name) name = "";
    size_t nameSize = strlen(name);
    if (nameSize == 0) return RuleNameEmpty;
    if (nameSize >= sizeof(CatalogLine::name)) return RuleNameTooLong;
    if (hasLineBreak(name)) return RuleNameLineBreak;
    if (hasBlankEnds(name, nameSize)) return RuleNameBlankEnds;
    if (strchr(name, '=')) return RuleNameHasEquals;
    if (name[0] == ';' || name[0] == '[') return RuleNameBadStart;
    if (nameTaken(list, index, name)) return RuleNameTaken;
    return checkCatalogPath(path);
}

CatalogRule checkCatalogPath(const char* path) {
    if (!path) path = "";
    size_t pathSize = strlen(path);
    if (pathSize == 0) return RulePathEmpty;
    if (pathSize >= sizeof(CatalogLine::path)) return RulePathTooLong;
    if (hasLineBreak(path)) return RulePathLineBreak;
    if (hasBlankEnds(path, pathSize)) return RulePathBlankEnds;
    return RuleKept;
}
