// The few text helpers the plug-in's commands and windows share: strings of
// its resources and the UTF-8 of its configuration lines.
#pragma once

#include "platform/platform.h"

// String `id` of `resources` in the thread's UI language, or empty.
inline void loadText(HMODULE resources, UINT id, WCHAR* text, int capacity) {
    if (os::loadString(resources, id, text, capacity) <= 0) text[0] = 0;
}

// The languages of the resources' strings.
const os::StringLanguage TextLanguages[] = {os::LanguageEnglish, os::LanguageGerman};

// String `id` of `resources` in `language`, whatever the UI language is, or empty.
inline void loadTextIn(HMODULE resources, os::StringLanguage language, UINT id, WCHAR* text, int capacity) {
    if (os::loadStringIn(resources, language, id, text, capacity) <= 0) text[0] = 0;
}

// Conversions into a buffer of `capacity` bytes or units; empty when the text
// does not fit or cannot be converted.
inline void toUtf8(const WCHAR* text, char* utf8, int capacity) {
    if (os::utf16ToUtf8(text, -1, utf8, capacity) <= 0) utf8[0] = 0;
}

// The UTF-8 of a typed or chosen name or path, for the rules: as toUtf8, but
// half a surrogate pair becomes the three bytes it would have in UTF-8, which
// the rules refuse, where the conversion would turn it into U+FFFD quietly.
void toRuleUtf8(const WCHAR* text, char* utf8, int capacity);

inline void fromUtf8(const char* utf8, WCHAR* text, int capacity) {
    if (os::utf8ToUtf16(utf8, -1, text, capacity) <= 0) text[0] = 0;
}
