// Where the running program lies, for the tools, tests and benchmarks that
// find the DLL and the filters beside or above themselves.
#pragma once

#include <windows.h>

#include <string>

// The running program's folder, with a trailing backslash.
inline std::wstring programDirectory() {
    WCHAR path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring result(path, length < MAX_PATH ? length : 0);
    return result.substr(0, result.find_last_of(L'\\') + 1);
}

// The folder that holds `directory` (given with a trailing backslash), with a
// trailing backslash: ...\build\tests\ gives ...\build\ .
inline std::wstring parentDirectory(const std::wstring& directory) {
    return directory.substr(0, directory.find_last_of(L'\\', directory.size() - 2) + 1);
}
