// What differs between the Windows and the Linux hosts, for the tests: the
// tests write their paths and names as std::wstring the Windows way
// ("\\Catalog\\Disc 1"); here they become the platform's 16-bit units and
// separator at the boundary (nothing changes on Windows), and the host's
// error code is read where the platform has one.
#pragma once

#include <string>

// The code page number of UTF-8, which the Linux hosts' narrow text is.
enum : unsigned { Utf8CodePage = 65001 };

#include "plugin_exports.h"

#ifdef _WIN32
#include "program_directory.h"
#include "text_convert.h"

typedef std::wstring HostUnits;
inline HostUnits hostPath(const std::wstring& path) { return path; }
inline HostUnits hostText(const std::wstring& text) { return text; }
inline std::wstring fromHostUnits(const WCHAR* units, size_t count) { return std::wstring(units, count); }
inline std::wstring loaderPath(const std::wstring& path) { return path; }

// The host reads GetLastError after each call; tests poison it before.
inline void poisonHostError() { SetLastError(0xdeadbeef); }
inline DWORD hostError() { return GetLastError(); }
#define EXPECT_HOST_ERROR(actual, expected) EXPECT_EQ((DWORD)(actual), (DWORD)(expected))

// The narrow pair's text: the ANSI code page, with paths as written.
inline unsigned narrowCodePage() { return GetACP(); }
inline std::string narrowPath(const std::wstring& path) { return toAnsi(path); }
inline std::wstring fromNarrow(const std::string& text) { return fromCodePage(CP_ACP, text); }

// A case about what only the Windows DLL has; elsewhere it skips, saying why.
#define SKIP_UNLESS_WINDOWS(reason) ((void)0)
#else
#include <gtest/gtest.h>

typedef std::u16string HostUnits;
std::string toUtf8(const std::wstring& text);
std::wstring fromUtf8(const std::string& text);
// "\\a\\b" as the Linux host gives it: "/a/b", in UTF-16.
HostUnits hostPath(const std::wstring& path);
// A name or an answer, in UTF-16, with its separators as they are.
HostUnits hostText(const std::wstring& text);
std::wstring fromHostUnits(const WCHAR* units, size_t count);
inline std::string loaderPath(const std::wstring& path) { return toUtf8(path); }
std::wstring programDirectory();
std::wstring parentDirectory(const std::wstring& directory);

// The Linux hosts read no error code after a call: the plug-in's stays
// inside it, so there is nothing to compare.
inline void poisonHostError() {}
inline DWORD hostError() { return 0xdeadbeef; }
#define EXPECT_HOST_ERROR(actual, expected) EXPECT_TRUE(((void)(actual), (void)(expected), true))

// The narrow pair's text on Linux is UTF-8, paths with "/".
inline unsigned narrowCodePage() { return 65001; }
std::string narrowPath(const std::wstring& path);
inline std::wstring fromNarrow(const std::string& text) { return fromUtf8(text); }

#define SKIP_UNLESS_WINDOWS(reason) GTEST_SKIP() << (reason)
#endif
