// The few text helpers the plug-in's commands and windows share: strings of
// its resources and the UTF-8 of its configuration lines.
#pragma once

#include <windows.h>
#include <string.h>

// String `id` of `resources` in the thread's UI language, or empty.
inline void loadText(HMODULE resources, UINT id, WCHAR* text, int capacity) {
    if (LoadStringW(resources, id, text, capacity) <= 0) text[0] = 0;
}

// The languages of the resources' strings.
const WORD TextLanguages[] = {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN)};

// String `id` of `resources` in `language`, whatever the UI language is, or empty.
inline void loadTextIn(HMODULE resources, WORD language, UINT id, WCHAR* text, int capacity) {
    text[0] = 0;
    HRSRC block = FindResourceExW(resources, (LPCWSTR)RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), language);
    HGLOBAL loaded = block ? LoadResource(resources, block) : nullptr;
    const WCHAR* entry = loaded ? (const WCHAR*)LockResource(loaded) : nullptr;
    if (!entry) return;
    // A block holds 16 counted strings.
    for (UINT skip = id % 16; skip; --skip) entry += 1 + *entry;
    int length = *entry < capacity ? *entry : capacity - 1;
    memcpy(text, entry + 1, length * sizeof(WCHAR));
    text[length] = 0;
}

// Conversions into a buffer of `capacity` bytes or units; empty when the text
// does not fit or cannot be converted.
inline void toUtf8(const WCHAR* text, char* utf8, int capacity) {
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, capacity, nullptr, nullptr) <= 0) utf8[0] = 0;
}

inline void fromUtf8(const char* utf8, WCHAR* text, int capacity) {
    if (MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text, capacity) <= 0) text[0] = 0;
}
