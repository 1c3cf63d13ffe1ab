// What a configured catalog line may hold: the limits the table reads with
// and the few bytes that would change how the section is read back.
#pragma once

#include <stdint.h>

#include "catalog/catalog_table.h"

// One configured catalog, as the section holds it (UTF-8).
struct CatalogLine {
    char name[64];
    char path[260];
};

// The section's catalogs, in order.
struct CatalogList {
    int32_t count;
    CatalogLine lines[CatalogSlots];
};

// The first rule a change breaks, in the order they are checked.
enum CatalogRule : int32_t {
    RuleKept = 0,
    RuleTooMany,        // an eleventh catalog
    RuleNameEmpty,
    RuleNameTooLong,    // over 63 bytes in UTF-8
    RuleNameHasEquals,  // "=" ends the name when the section is read
    RuleNameBadStart,   // ";" reads as a comment, "[" as a section
    RuleNameTaken,      // another line has the same name
    RulePathEmpty,
    RulePathTooLong,    // over 259 bytes in UTF-8
};
enum : int32_t { CatalogRuleCount = RulePathTooLong + 1 };

// Checks `name` and `path` (UTF-8, terminated; null reads as empty) as line
// `index` of `list`: index == count adds a line, a smaller index changes
// that line, which may keep its own name. Any other index gives RuleTooMany.
CatalogRule checkCatalogLine(const CatalogList& list, int32_t index, const char* name, const char* path);
