// What both builds' management of catalogs shares: a new catalog's default
// name, the UTF-8 the rules check, and the marks of the lines in the list of
// catalogs: a line that is no catalog, a catalog that did not open.
#include "plugin/catalog_dialog.h"

#include <string.h>

#include "catalog/catalog_table.h"
#include "plugin/plugin_text.h"

namespace {

// The comparison runs to the terminator, so `length` must be the full length of `text`; a
// shortened length would compare the wrong tail.
bool endsWith(const WCHAR* text, const WCHAR* end, int length) {
    int endLength = os::unitLength(end);
    return length >= endLength && os::compareIgnoringCase(text + length - endLength, end) == 0;
}

}  // namespace

void catalogNameFromPath(const WCHAR* path, WCHAR* name, int capacity) {
    if (!name || capacity <= 0) return;
    name[0] = 0;
    if (!path) return;
    // Ends up after the last separator or colon, so a path that ends in one gives an empty name.
    const WCHAR* start = path;
    for (const WCHAR* at = path; *at; ++at)
        if (*at == '\\' || *at == '/' || *at == ':') start = at + 1;
    int length = os::unitLength(start);
    // At most one of the two endings goes. "photos.xml.bz2" has 14 units and drops to 10; the scan
    // below then stops at `dot` 7, which leaves the 6 units of "photos".
    if (endsWith(start, WIDE(".gz"), length)) length -= 3;
    else if (endsWith(start, WIDE(".bz2"), length)) length -= 4;
    // Becomes the position just after the last dot within `length`, or 0 when there is none.
    int dot = length;
    while (dot > 0 && start[dot - 1] != L'.') --dot;
    // A name that is all extension (".xml") keeps it.
    if (dot > 1) length = dot - 1;
    if (length >= capacity) length = capacity - 1;
    memcpy(name, start, (size_t)length * sizeof(WCHAR));
    name[length] = 0;
}

void lineMark(HMODULE resources, const CatalogLine& line, WCHAR* mark, int capacity) {
    if (capacity <= 0) return;
    mark[0] = 0;
    CatalogRule rule = checkReadLine(line.name, line.path);
    if (rule == RuleKept) return;
    // The sizes leave room for the longest result: 255 units of format, 511 of reason and the 3
    // added around them stay below 800.
    WCHAR format[256], reason[512], text[800];
    loadText(resources, IDS_LINE_NOT_CATALOG, format, 256);
    loadText(resources, ruleText(rule), reason, 512);
    const WCHAR* slot = os::findUnits(format, WIDE("%s"));
    int before = slot ? (int)(slot - format) : os::unitLength(format);
    os::copyUnits(text, WIDE(" ("), 800);
    // The capacity counts the terminator, so `before + 1` copies just the part in front of "%s".
    os::copyUnits(text + 2, format, before + 1);
    if (slot) {
        os::copyUnits(text + os::unitLength(text), reason, 800 - os::unitLength(text));
        os::copyUnits(text + os::unitLength(text), slot + 2, 800 - os::unitLength(text));
    }
    os::copyUnits(text + os::unitLength(text), WIDE(")"), 800 - os::unitLength(text));
    os::copyUnits(mark, text, capacity);
}

// Converts one character at a time, so that an unpaired surrogate still reaches the rules as bytes
// of its own.
void toRuleUtf8(const WCHAR* text, char* utf8, int capacity) {
    if (capacity <= 0) return;
    int used = 0;
    for (int unit = 0; text[unit];) {
        // Looking one unit ahead is within the text: at worst it reads the terminator.
        bool pair = IS_HIGH_SURROGATE(text[unit]) && IS_LOW_SURROGATE(text[unit + 1]);
        int step = pair ? 2 : 1;
        char bytes[4];
        int count;
        // A lone half is written as a plain three-byte sequence: 0xD800 gives ED A0 80.
        if (!pair && text[unit] >= 0xD800 && text[unit] <= 0xDFFF) {
            bytes[0] = (char)(0xE0 | (text[unit] >> 12));
            bytes[1] = (char)(0x80 | ((text[unit] >> 6) & 0x3F));
            bytes[2] = (char)(0x80 | (text[unit] & 0x3F));
            count = 3;
        } else {
            count = os::utf16ToUtf8(text + unit, step, bytes, sizeof bytes);
        }
        if (count <= 0 || used + count > capacity - 1) {
            utf8[0] = 0;  // as toUtf8: a text that does not fit reads as empty
            return;
        }
        memcpy(utf8 + used, bytes, count);
        used += count;
        unit += step;
    }
    utf8[used] = 0;
}

void catalogLineMark(HMODULE resources, const CatalogLine& line, WCHAR* mark, int capacity) {
    if (!mark || capacity <= 0) return;
    mark[0] = 0;
    const CatalogEntry* failed = nullptr;
    // Name and path must both match byte for byte, so a line edited in either one no longer
    // carries the mark.
    for (int32_t slot = 0; slot < catalogTable.count && slot < CatalogSlots && !failed; ++slot) {
        const CatalogEntry& entry = catalogTable.slots[slot];
        if (entry.loadFailed && strcmp(entry.name, line.name) == 0 && strcmp(entry.path, line.path) == 0)
            failed = &entry;
    }
    if (!failed) return;
    WCHAR format[128], finding[FindingSize];
    loadText(resources, IDS_NOT_OPEN_MARK, format, 128);
    fromUtf8(failed->finding, finding, FindingSize);
    const WCHAR* slot = os::findUnits(format, WIDE("%s"));
    if (!slot) {
        os::copyUnits(mark, format, capacity);
        return;
    }
    int before = (int)(slot - format);
    // Cuts to the smaller of the prefix and the buffer. With 15 units before the slot and a
    // capacity of 10, 9 are kept and the later copies have room only for the terminator.
    os::copyUnits(mark, format, before + 1 < capacity ? before + 1 : capacity);
    int length = os::unitLength(mark);
    os::copyUnits(mark + length, finding, capacity - length);
    length = os::unitLength(mark);
    os::copyUnits(mark + length, slot + 2, capacity - length);
}
