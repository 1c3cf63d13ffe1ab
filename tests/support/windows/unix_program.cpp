#include "unix_program.h"

#include <windows.h>
#include <string.h>

// A Unix program's end does not show through its handle under Wine, so the
// command leaves a mark of its own when it succeeded.
bool runUnixCommand(const std::wstring& folder, const std::wstring& command) {
    const std::wstring mark = L"vexal1-command-done";
    std::wstring markPath = folder + L"\\" + mark;
    DeleteFileW(markPath.c_str());
    std::wstring line = L"/bin/sh -c \"" + command + L" && : > " + mark + L"\"";
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(L"Z:\\bin\\sh", &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int tries = 0; tries < 100 && GetFileAttributesW(markPath.c_str()) == INVALID_FILE_ATTRIBUTES; ++tries)
        Sleep(50);
    return DeleteFileW(markPath.c_str()) != FALSE;
}
