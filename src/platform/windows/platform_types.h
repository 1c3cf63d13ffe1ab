// The host interface's types on Windows: the platform's own.
#pragma once

#include <windows.h>

// Marks the plug-in's exported functions (the .def file exports them on Windows).
#define ExportedFromPlugin

// A UTF-16 literal of the build's unit type.
#define WIDE(text) L##text

// Paths in the host's form, and the configuration file's path in the
// default-parameter record.
constexpr WCHAR PathSeparator = L'\\';
// Between the folders of a search list (filterSearchPath).
constexpr WCHAR SearchPathSeparator = L';';
constexpr char NarrowPathSeparator = '\\';
enum : int { ConfigPathBytes = MAX_PATH };

// A slim reader/writer lock, taken exclusively; SRWLOCK_INIT is all zero.
struct SharedLock {
    SRWLOCK word;
};
#define SharedLockInit {SRWLOCK_INIT}
