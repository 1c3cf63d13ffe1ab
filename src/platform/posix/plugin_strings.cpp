// The plug-in's strings on POSIX systems, which have no resources: the
// resource script's string tables, turned into this table by
// make_strings.py at build time, in English and German.
#include "platform/platform.h"

#include <stdlib.h>
#include <string.h>

#include "platform/posix/message_language.h"
#include "res/resource_ids.h"

namespace os {

namespace {

struct PluginString {
    unsigned id;
    const char16_t* english;
    const char16_t* german;
};

const PluginString Strings[] = {
#include "plugin_strings.inc"
};

}  // namespace

int loadStringIn(HMODULE, StringLanguage language, unsigned id, WCHAR* text, int capacity) {
    if (capacity <= 0) return 0;
    text[0] = 0;
    for (const PluginString& entry : Strings) {
        if (entry.id != id) continue;
        copyUnits(text, language == LanguageGerman ? entry.german : entry.english, capacity);
        return unitLength(text);
    }
    return 0;
}

int loadString(HMODULE resources, unsigned id, WCHAR* text, int capacity) {
    return loadStringIn(resources, messageLanguage(), id, text, capacity);
}

// The host's code page is UTF-8 here; a text that does not fit is
// cut after its last whole character, as the Windows function cuts it.
int loadHostCodePageString(HMODULE resources, unsigned id, char* text, int capacity) {
    if (capacity <= 0) return 0;
    WCHAR units[512];
    int length = loadString(resources, id, units, 512);
    int used = 0;
    for (int unit = 0; unit < length;) {
        int step = IS_HIGH_SURROGATE(units[unit]) && unit + 1 < length ? 2 : 1;
        char bytes[8];
        int count = utf16ToUtf8(units + unit, step, bytes, sizeof bytes);
        if (used + count > capacity - 1) break;
        memcpy(text + used, bytes, count);
        used += count;
        unit += step;
    }
    text[used] = '\0';
    return used;
}

}  // namespace os
