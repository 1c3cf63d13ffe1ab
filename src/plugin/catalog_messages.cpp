// What both builds' management of catalogs shares: a new catalog's default
// name.
#include "plugin/catalog_dialog.h"

#include <string.h>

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
