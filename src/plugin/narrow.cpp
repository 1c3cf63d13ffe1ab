// The narrow-character entry points: the wide ones, with paths and records
// converted through the narrow encoding (the ANSI code page on Windows,
// UTF-8 on Linux).
#include "plugin/plugin.h"

#include <string.h>

enum : int { WidePathUnits = 1024, FixedFieldsSize = offsetof(WIN32_FIND_DATAW, cFileName) };
static_assert(offsetof(WIN32_FIND_DATAA, cFileName) == FixedFieldsSize, "records share their first fields");

static bool isHighSurrogate(WCHAR unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// Converts a terminated wide text into a field of `size` bytes. Text that does
// not fit is cut after the last whole character that leaves room for the
// terminator, so no lead byte is ever separated from its trail byte. Nothing
// after the terminator is written.
static void narrowField(const WCHAR* text, char* field, int size) {
    char converted[MAX_PATH * 4 + 4];
    int units = os::unitLengthBounded(text, MAX_PATH);
    // The conversion rejects a count of 0 and would leave ERROR_INVALID_PARAMETER
    // behind after a listing step that succeeded.
    if (units == 0) {
        field[0] = '\0';
        return;
    }
    int length = os::utf16ToHostCodePage(text, units, converted, sizeof converted, nullptr);
    if (length < size) {
        memcpy(field, converted, length);
        field[length] = '\0';
        return;
    }
    // Too long: take it character by character while it fits.
    int used = 0;
    for (int unit = 0; unit < units;) {
        int step = isHighSurrogate(text[unit]) && unit + 1 < units ? 2 : 1;
        char bytes[8];
        int count = os::utf16ToHostCodePage(text + unit, step, bytes, sizeof bytes, nullptr);
        if (used + count > size - 1) break;
        memcpy(field + used, bytes, count);
        used += count;
        unit += step;
    }
    field[used] = '\0';
}

// Converts a narrow field of `size` bytes, which need not hold a terminator,
// into a wide field of `size` units, terminated within it.
static void wideField(const char* field, WCHAR* text, int size) {
    WCHAR converted[MAX_PATH * 2];
    int bytes = (int)strnlen(field, size);
    int units = bytes ? os::hostCodePageToUtf16(field, bytes, converted, MAX_PATH * 2) : 0;
    if (units > size - 1) units = size - 1;
    memcpy(text, converted, units * sizeof(WCHAR));
    text[units] = 0;
}

static void recordToNarrow(const WIN32_FIND_DATAW& wide, WIN32_FIND_DATAA* narrow) {
    memcpy(narrow, &wide, FixedFieldsSize);
    narrowField(wide.cAlternateFileName, narrow->cAlternateFileName, sizeof narrow->cAlternateFileName);
    narrowField(wide.cFileName, narrow->cFileName, sizeof narrow->cFileName);
}

static void recordToWide(const WIN32_FIND_DATAA& narrow, WIN32_FIND_DATAW* wide) {
    memcpy(wide, &narrow, FixedFieldsSize);
    wideField(narrow.cAlternateFileName, wide->cAlternateFileName, 14);
    wideField(narrow.cFileName, wide->cFileName, MAX_PATH);
}

PLUGIN_API HANDLE WINAPI FsFindFirst(const char* path, WIN32_FIND_DATAA* record) {
    WCHAR widePath[WidePathUnits];
    widePath[0] = 0;
    if (path) {
        // A path longer than the buffer is cut; the conversion's own failure
        // must not reach the host as this call's error code.
        DWORD callerError = os::hostErrorCode();
        if (!os::hostCodePageToUtf16(path, -1, widePath, WidePathUnits)) os::setHostErrorCode(callerError);
        widePath[WidePathUnits - 1] = 0;
    }
    WIN32_FIND_DATAW wide;
    HANDLE handle = FsFindFirstW(widePath, &wide);
    if (handle != INVALID_HANDLE_VALUE) recordToNarrow(wide, record);
    return handle;
}

PLUGIN_API BOOL WINAPI FsFindNext(HANDLE handle, WIN32_FIND_DATAA* record) {
    WIN32_FIND_DATAW wide;
    recordToWide(*record, &wide);
    BOOL delivered = FsFindNextW(handle, &wide);
    if (delivered) recordToNarrow(wide, record);
    return delivered;
}
