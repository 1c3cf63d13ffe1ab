// What a configured catalog line may hold: the limits the table reads with
// and the few bytes that would change how the section is read back.
#pragma once

#include <stdint.h>

#include "catalog/catalog_table.h"

// One configured catalog, as the section holds it (UTF-8), in the sizes the
// table holds it.
struct CatalogLine {
    char name[CatalogNameSize];
    char path[CatalogPathSize];
};

// The section's catalogs, in order.
struct CatalogList {
    int32_t count;
    CatalogLine lines[CatalogSlots];
};

// The first rule a change breaks; a name is checked before its path. The
// messages are numbered by the rules, so a new rule goes at the end.
enum CatalogRule : int32_t {
    RuleKept = 0,
    RuleTooMany,        // one catalog more than the table has slots
    RuleNameEmpty,
    RuleNameTooLong,    // more UTF-8 bytes than the table's name holds
    RuleNameHasEquals,  // "=" ends the name when the section is read
    RuleNameBadStart,   // ";" reads as a comment, "[" as a section
    RuleNameTaken,      // another line has the same name
    RulePathEmpty,
    RulePathTooLong,    // more UTF-8 bytes than the table's path holds
    // The section's reader trims blanks and control characters around a
    // name and a path, and a line break ends the line: such a name or path
    // would read back as another one.
    RuleNameBlankEnds,
    RuleNameLineBreak,
    RulePathBlankEnds,
    RulePathLineBreak,
    // Bytes that are no UTF-8 character (a stray or missing continuation
    // byte, an overlong form, a surrogate, a code point past U+10FFFF): the
    // host would show U+FFFD in their place and never give the name back.
    RuleNameNotUtf8,
    // A C0 control character (U+0000 to U+001F) or DEL anywhere: no host
    // shows it, and the section's reader trims it at the ends.
    RuleNameControl,
    RulePathNotUtf8,
    RulePathControl,
};

// The rules that the path breaks, so that the path is what to mend.
bool isPathRule(CatalogRule rule);

// Checks `name` and `path` (UTF-8, terminated; null reads as empty) as line
// `index` of `list`: index == count adds a line, a smaller index changes
// that line, which may keep its own name. Any other index gives RuleTooMany.
CatalogRule checkCatalogLine(const CatalogList& list, int32_t index, const char* name, const char* path);
// The rules of the path alone (null reads as empty), for a path known before its name.
CatalogRule checkCatalogPath(const char* path);
// The rules a line read from the section is held to, beyond what the table
// does with it (cutting, empty texts, repeated names): its name and path are
// UTF-8 text without control characters. A line that breaks one is no
// catalog.
CatalogRule checkReadLine(const char* name, const char* path);
