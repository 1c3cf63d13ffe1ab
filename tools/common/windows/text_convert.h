// Conversions between UTF-16 and the byte encodings, for the tools.
#pragma once

#include <windows.h>

#include <string>

// Converts text by calling Windows twice, first to measure and then to fill a string of exactly
// that size; the named helpers below only choose the code page.
inline std::wstring fromCodePage(UINT codePage, const std::string& text) {
    // Windows fails a conversion of length 0, so empty text returns early.
    if (text.empty()) return std::wstring();
    int size = MultiByteToWideChar(codePage, 0, text.data(), (int)text.size(), nullptr, 0);
    std::wstring result(size, L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), (int)text.size(), &result[0], size);
    return result;
}

inline std::string toCodePage(UINT codePage, const std::wstring& text) {
    if (text.empty()) return std::string();
    // The explicit length keeps a terminator out of the count: U+00E9 alone gives size 2 in UTF-8.
    int size = WideCharToMultiByte(codePage, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string result(size, '\0');
    WideCharToMultiByte(codePage, 0, text.data(), (int)text.size(), &result[0], size, nullptr, nullptr);
    return result;
}

inline std::string toUtf8(const std::wstring& text) { return toCodePage(CP_UTF8, text); }
inline std::wstring fromUtf8(const std::string& text) { return fromCodePage(CP_UTF8, text); }
// Lossy: characters the system's ANSI code page lacks are replaced.
inline std::string toAnsi(const std::wstring& text) { return toCodePage(CP_ACP, text); }
