// The content fields: what the catalog says about each entry, for the host's
// columns, its sorting and its search. Hosts ask for them from worker
// threads, one call per cell, so these entry points write no trace line (one
// per cell would cost more than the lookup) and share nothing with the
// listings but the catalog table, which the lookups read under its guard.
#include "plugin/plugin.h"

#include <stdlib.h>
#include <string.h>

#include "catalog/catalog_table.h"
#include "catalog/field_lookup.h"
#include "plugin/find_folder.h"
#include "res/resource_ids.h"

enum : int { WidePathUnits = 1024, UnitsOnStack = 1024, ViewUnits = 256 };

static bool isHighSurrogate(WCHAR unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// `count` UTF-16 units as narrow text into `target` of `capacity` bytes,
// terminated. Text that does not fit is cut after the last whole character
// that leaves room for the terminator.
static void narrowCut(const WCHAR* units, int count, char* target, int capacity) {
    int room = capacity - 1;
    int length = room > 0 && count > 0 ? os::utf16ToHostCodePage(units, count, target, room, nullptr) : 0;
    if (length > 0 || count == 0 || room <= 0) {
        target[length] = '\0';
        return;
    }
    int used = 0;
    for (int unit = 0; unit < count;) {
        int step = isHighSurrogate(units[unit]) && unit + 1 < count ? 2 : 1;
        char bytes[8];
        int bytesOfCharacter = os::utf16ToHostCodePage(units + unit, step, bytes, sizeof bytes, nullptr);
        if (used + bytesOfCharacter > room) break;
        memcpy(target + used, bytes, bytesOfCharacter);
        used += bytesOfCharacter;
        unit += step;
    }
    target[used] = '\0';
}

// UTF-8 text as UTF-16, whole: into `onStack` when it fits, else into a block
// the caller frees (`*owned`). Gives the units, 0 for none.
static int utf16Of(const char* text, int length, WCHAR* onStack, WCHAR** owned) {
    *owned = nullptr;
    // Most values are ASCII, whose units are its bytes: no conversion call.
    int ascii = 0;
    while (ascii < length && ascii < UnitsOnStack && (unsigned char)text[ascii] < 0x80) {
        onStack[ascii] = (WCHAR)text[ascii];
        ++ascii;
    }
    if (ascii == length) return length;
    int units = os::utf8ToUtf16(text, length, onStack, UnitsOnStack);
    if (units > 0) return units;
    int needed = os::utf8ToUtf16(text, length, nullptr, 0);
    *owned = needed > 0 ? (WCHAR*)malloc(needed * sizeof(WCHAR)) : nullptr;
    return *owned ? os::utf8ToUtf16(text, length, *owned, needed) : 0;
}

// The value as UTF-16 into `target` of `bytes` bytes, cut before a character
// that does not fit; never between the two halves of a surrogate pair.
static void wideValue(const FieldValue& value, WCHAR* target, int bytes) {
    int room = bytes / (int)sizeof(WCHAR) - 1;
    WCHAR onStack[UnitsOnStack];
    WCHAR* owned;
    int units = utf16Of(value.text, value.length, onStack, &owned);
    const WCHAR* text = owned ? owned : onStack;
    if (units > room) {
        units = room;
        if (units > 0 && isHighSurrogate(text[units - 1])) --units;
    }
    memcpy(target, text, units * sizeof(WCHAR));
    target[units] = 0;
    free(owned);
}

static void narrowValue(const FieldValue& value, char* target, int bytes) {
    WCHAR onStack[UnitsOnStack];
    WCHAR* owned;
    int units = utf16Of(value.text, value.length, onStack, &owned);
    narrowCut(owned ? owned : onStack, units, target, bytes);
    free(owned);
}

// The root's first entry, which adds a catalog, in the user's language.
static bool namesPseudoEntry(const WCHAR* path) {
    if (path[0] != PathSeparator || os::findUnit(path + 1, PathSeparator)) return false;
    WCHAR name[MAX_PATH];
    return os::loadString(pluginModule, IDS_PSEUDO_ENTRY, name, MAX_PATH) > 0 && os::compareUnits(path + 1, name) == 0;
}

static int fieldValue(const WCHAR* path, int fieldIndex, void* target, int bytes, bool wide) {
    if (fieldIndex < 0 || fieldIndex >= FieldCount) return ft_nosuchfield;
    if (!path || !path[0]) return ft_fileerror;
    // The longest text on the stack: a worker thread's stack holds it easily.
    FieldValue value;
    switch (lookUpField(catalogTable, path, (EntryField)fieldIndex, &value)) {
    case FoundNothing:
        // The root and its first two entries are no catalog's, and have no values.
        if ((path[0] == PathSeparator && path[1] == 0) || namesPseudoEntry(path) || isFindEntry(path))
            return ft_fieldempty;
        return ft_fileerror;
    case FoundEmpty: return ft_fieldempty;
    case FoundNumber:
        // A buffer too small for the number gets nothing.
        if (!target || bytes < (int)sizeof(int32_t)) return ft_fieldempty;
        memcpy(target, &value.number, sizeof(int32_t));
        return ft_numeric_32;
    case FoundText: break;
    }
    if (!target || bytes < (wide ? (int)sizeof(WCHAR) : 1)) return ft_fieldempty;
    if (!wide) {
        narrowValue(value, (char*)target, bytes);
        return ft_string;
    }
    wideValue(value, (WCHAR*)target, bytes);
    return ft_stringw;
}

PLUGIN_API int WINAPI FsContentGetSupportedField(int fieldIndex, char* fieldName, char* units, int maxlen) {
    if (fieldIndex < 0 || fieldIndex >= FieldCount) return ft_nomorefields;
    if (fieldName && maxlen > 0) os::copyText(fieldName, entryFields[fieldIndex].name, maxlen);
    if (units && maxlen > 0) units[0] = '\0';  // no field has units
    return entryFields[fieldIndex].numeric ? ft_numeric_32 : ft_string;
}

// The platform calls on the way may change the thread's last-error code,
// which the host does not expect from these calls.
PLUGIN_API int WINAPI FsContentGetValueW(WCHAR* fileName, int fieldIndex, int, void* value, int maxlen, int) {
    DWORD callerError = os::hostErrorCode();
    int result = fieldValue(fileName, fieldIndex, value, maxlen, true);
    os::setHostErrorCode(callerError);
    return result;
}

PLUGIN_API int WINAPI FsContentGetValue(char* fileName, int fieldIndex, int, void* value, int maxlen, int) {
    DWORD callerError = os::hostErrorCode();
    int result = ft_fileerror;
    if (fileName) {
        // A path longer than the buffer is cut, as for the listings.
        WCHAR widePath[WidePathUnits];
        widePath[0] = 0;
        os::hostCodePageToUtf16(fileName, -1, widePath, WidePathUnits);
        widePath[WidePathUnits - 1] = 0;
        result = fieldValue(widePath, fieldIndex, value, maxlen, false);
    } else if (fieldIndex < 0 || fieldIndex >= FieldCount) {
        result = ft_nosuchfield;
    }
    os::setHostErrorCode(callerError);
    return result;
}

// Nothing can be edited.
PLUGIN_API int WINAPI FsContentGetSupportedFieldFlags(int) { return 0; }

// Values are never delayed, so there is nothing to stop.
PLUGIN_API void WINAPI FsContentStopGetValue(char*) {}
PLUGIN_API void WINAPI FsContentStopGetValueW(WCHAR*) {}

PLUGIN_API void WINAPI FsContentPluginUnloading(void) { forgetFieldLookups(); }

// --- The default column set: name, extension, size, date, Comment and Disc ---

// Items are separated by the two characters "\" and "n", as the interface writes them.
static const char ViewSeparator[] = "\\n";
static const char ViewWidths[] = "200,40,-70,110,200,120";  // name and extension first; negative: right-aligned
static const char ViewOptions[] = "-1|0";  // no column fitted to the window; no horizontal scroll bar

static void appendAscii(WCHAR* text, const char* ascii) {
    int length = os::unitLength(text);
    while (*ascii && length < ViewUnits - 1) text[length++] = (WCHAR)*ascii++;
    text[length] = 0;
}

static void appendUnits(WCHAR* text, const WCHAR* units) {
    int length = os::unitLength(text);
    while (*units && length < ViewUnits - 1) text[length++] = *units++;
    text[length] = 0;
}

// The view's four texts in UTF-16: contents, headers, widths, options.
static void defaultView(WCHAR (*texts)[ViewUnits]) {
    for (int i = 0; i < 4; ++i) texts[i][0] = 0;
    appendAscii(texts[0], "[=tc.size.bkM2]");
    appendAscii(texts[0], ViewSeparator);
    appendAscii(texts[0], "[=tc.writetime]");
    const EntryField columns[] = {FieldComment, FieldDisc};
    for (EntryField field : columns) {
        appendAscii(texts[0], ViewSeparator);
        appendAscii(texts[0], "[=<fs>.");
        appendAscii(texts[0], entryFields[field].name);
        appendAscii(texts[0], "]");
    }
    const unsigned headers[] = {IDS_COLUMN_SIZE, IDS_COLUMN_DATE, IDS_COLUMN_COMMENT, IDS_COLUMN_DISC};
    for (unsigned id : headers) {
        WCHAR header[64];
        if (id != headers[0]) appendAscii(texts[1], ViewSeparator);
        if (os::loadString(pluginModule, id, header, 64) > 0) appendUnits(texts[1], header);
    }
    appendAscii(texts[2], ViewWidths);
    appendAscii(texts[3], ViewOptions);
}

// `maxlen` is taken as the size of each text in bytes in both forms: a host
// that counts characters gives at least as many bytes, so no text can run
// past its buffer either way. FALSE, with nothing written, when one does not fit.
PLUGIN_API BOOL WINAPI FsContentGetDefaultViewW(WCHAR* contents, WCHAR* headers, WCHAR* widths, WCHAR* options,
                                                int maxlen) {
    DWORD callerError = os::hostErrorCode();
    WCHAR texts[4][ViewUnits];
    defaultView(texts);
    WCHAR* targets[4] = {contents, headers, widths, options};
    BOOL fits = TRUE;
    for (int i = 0; i < 4; ++i)
        fits &= targets[i] && (os::unitLength(texts[i]) + 1) * (int)sizeof(WCHAR) <= maxlen;
    for (int i = 0; fits && i < 4; ++i) os::copyUnits(targets[i], texts[i], ViewUnits);
    os::setHostErrorCode(callerError);
    return fits;
}

PLUGIN_API BOOL WINAPI FsContentGetDefaultView(char* contents, char* headers, char* widths, char* options,
                                               int maxlen) {
    DWORD callerError = os::hostErrorCode();
    WCHAR texts[4][ViewUnits];
    defaultView(texts);
    char narrow[4][ViewUnits * 4];
    char* targets[4] = {contents, headers, widths, options};
    BOOL fits = TRUE;
    for (int i = 0; i < 4; ++i) {
        narrowCut(texts[i], os::unitLength(texts[i]), narrow[i], sizeof narrow[i]);
        fits &= targets[i] && os::textLength(narrow[i]) + 1 <= maxlen;
    }
    for (int i = 0; fits && i < 4; ++i) os::copyText(targets[i], narrow[i], maxlen);
    os::setHostErrorCode(callerError);
    return fits;
}
