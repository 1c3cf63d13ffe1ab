// What both builds' management of catalogs shares: a new catalog's default
// name and the marks of the lines in the list of catalogs.
#include "plugin/catalog_dialog.h"

#include <string.h>

#include "catalog/catalog_table.h"
#include "plugin/plugin_text.h"

namespace {

bool endsWith(const WCHAR* text, const WCHAR* end, int length) {
    int endLength = unitLength(end);
    return length >= endLength && compareIgnoringCase(text + length - endLength, end) == 0;
}

}  // namespace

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

void catalogLineMark(HMODULE resources, const CatalogLine& line, WCHAR* mark, int capacity) {
    if (!mark || capacity <= 0) return;
    mark[0] = 0;
    const CatalogEntry* failed = nullptr;
    for (int32_t slot = 0; slot < catalogTable.count && slot < CatalogSlots && !failed; ++slot) {
        const CatalogEntry& entry = catalogTable.slots[slot];
        if (entry.loadFailed && strcmp(entry.name, line.name) == 0 && strcmp(entry.path, line.path) == 0)
            failed = &entry;
    }
    if (!failed) return;
    WCHAR format[128], finding[FindingSize];
    loadText(resources, IDS_NOT_OPEN_MARK, format, 128);
    fromUtf8(failed->finding, finding, FindingSize);
    const WCHAR* slot = findUnits(format, WIDE("%s"));
    if (!slot) {
        copyUnits(mark, format, capacity);
        return;
    }
    int before = (int)(slot - format);
    copyUnits(mark, format, before + 1 < capacity ? before + 1 : capacity);
    int length = unitLength(mark);
    copyUnits(mark + length, finding, capacity - length);
    length = unitLength(mark);
    copyUnits(mark + length, slot + 2, capacity - length);
}
