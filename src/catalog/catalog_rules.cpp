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

static bool hasControl(const char* text) {
    for (; *text; ++text)
        if ((unsigned char)*text < 0x20 || *text == '\x7F') return true;
    return false;
}

// The bytes of the one well-formed UTF-8 character at `text`, or 0. The
// second byte's range rules out the overlong forms, the surrogates and what
// lies past U+10FFFF, as Unicode's table of well-formed sequences does; a
// zero byte is never a continuation, so a cut sequence ends at the terminator.
static int characterBytes(const unsigned char* text) {
    unsigned char lead = text[0];
    if (lead < 0x80) return 1;
    int count;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) count = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) count = 3, low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
    else if (lead >= 0xF0 && lead <= 0xF4) count = 4, low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
    else return 0;
    if (text[1] < low || text[1] > high) return 0;
    for (int next = 2; next < count; ++next)
        if (text[next] < 0x80 || text[next] > 0xBF) return 0;
    return count;
}

static bool isUtf8(const char* text) {
    const unsigned char* at = (const unsigned char*)text;
    while (*at) {
        int bytes = characterBytes(at);
        if (!bytes) return false;
        at += bytes;
    }
    return true;
}

bool isPathRule(CatalogRule rule) {
    return rule == RulePathEmpty || rule == RulePathTooLong || rule == RulePathBlankEnds ||
           rule == RulePathLineBreak || rule == RulePathNotUtf8 || rule == RulePathControl;
}

CatalogRule checkCatalogLine(const CatalogList& list, int32_t index, const char* name, const char* path) {
    if (index < 0 || index > list.count || index >= CatalogSlots) return RuleTooMany;
    if (!name) name = "";
    size_t nameSize = strlen(name);
    if (nameSize == 0) return RuleNameEmpty;
    if (nameSize >= sizeof(CatalogLine::name)) return RuleNameTooLong;
    if (!isUtf8(name)) return RuleNameNotUtf8;
    if (hasLineBreak(name)) return RuleNameLineBreak;
    if (hasBlankEnds(name, nameSize)) return RuleNameBlankEnds;
    if (hasControl(name)) return RuleNameControl;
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
    if (!isUtf8(path)) return RulePathNotUtf8;
    if (hasLineBreak(path)) return RulePathLineBreak;
    if (hasBlankEnds(path, pathSize)) return RulePathBlankEnds;
    if (hasControl(path)) return RulePathControl;
    return RuleKept;
}

CatalogRule checkReadLine(const char* name, const char* path) {
    if (!name) name = "";
    if (!path) path = "";
    if (!isUtf8(name)) return RuleNameNotUtf8;
    if (hasControl(name)) return RuleNameControl;
    if (!isUtf8(path)) return RulePathNotUtf8;
    if (hasControl(path)) return RulePathControl;
    return RuleKept;
}
