// bunzip2.exe: decompresses bzip2 data from standard input to standard output
// by running the 7za.exe that lies beside it with this program's own standard
// handles, and gives 7za's exit code.
#include <windows.h>

static int fail(const char* message) {
    DWORD written;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, lstrlenA(message), &written, NULL);
    return 1;
}

int main(void) {
    WCHAR archiver[MAX_PATH + 8];
    DWORD length = GetModuleFileNameW(NULL, archiver, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return fail("bunzip2: own path too long\n");
    WCHAR* name = archiver + length;
    while (name > archiver && name[-1] != L'\\' && name[-1] != L'/') --name;
    lstrcpyW(name, L"7za.exe");

    WCHAR commandLine[] = L"7za x -tbzip2 -si -so -bd -y";
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process;
    if (!CreateProcessW(archiver, commandLine, NULL, NULL, TRUE, CREATE_NO_WINDOW, NULL, NULL,
                        &startup, &process))
        return fail("bunzip2: cannot start 7za.exe\n");
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    return (int)exitCode;
}
